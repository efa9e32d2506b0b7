// A real peer reads our wire: tshark captures a scripted exchange on lo and reads it back with only
// the SD ports named; every frame decodes to the header fields, SD entries, TTLs and endpoint
// options that were sent, without malformed expert info. A profile of SOME/IP parameter tables
// decodes the TLV members of a field notification. Runs only where tshark is installed and
// capturing is allowed (root).
#include "vo/com/someip/someip_transport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vo::com::someip;
using namespace vo::com::transport;
using namespace std::chrono_literals;

constexpr auto kLimit = 10s;
constexpr const char* kInterface = "test::Capture";
// The same number appears as text in the decoded frames ("0x4242") and in the parameter list table
// ("4242"), so a change here has to be made in all three places.
constexpr std::uint16_t kService = 0x4242;

/// The 17-byte one-element vector of a DT_positionsQuality_struct with positionType 1 (data id 0,
/// wire type 2) and isActivatedAssistedGNSS true (data id 9, wire type 0).
const Bytes kPositionsQuality{0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x09, 0x20,
                              0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x09, 0x01};

/// The parameter tables of the notification: a dynamic array of one WTLV struct, lengths in bits,
/// member positions = data ids, below the item count. Files of the profile, by name.
const std::vector<std::pair<const char*, const char*>> kProfile{
    {"SOMEIP_parameter_list", R"("4242","8001","1","2","FALSE","1","0","positionsQuality","3","1","positionsQuality")"},
    {"SOMEIP_parameter_arrays",
     R"("1","positionsQuality_array","4","2","1","positionsQuality_array","0","0","1000","32","0")"},
    {"SOMEIP_parameter_structs",
     R"("2","DT_positionsQuality_struct","32","0","TRUE","10","0","positionType","1","3","pq.positionType")"
     "\n"
     R"("2","DT_positionsQuality_struct","32","0","TRUE","10","9","isActivatedAssistedGNSS","1","4","pq.isActivatedAssistedGNSS")"},
    {"SOMEIP_parameter_base_types", R"("3","uint32","uint32","TRUE","32","32")"
                                    "\n"
                                    R"("4","bool","uint8","TRUE","8","8")"},
};

// Returns what the command wrote to stdout. The exit status is dropped and a pipe that fails to
// open gives an empty string, so callers judge by the text alone.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

// Splits tshark's field output into one row per line and one cell per tab. Empty cells between
// tabs are kept, so positions stay meaningful, but an empty cell at the end of a line is lost:
// "a\t\tb" gives three cells, "a\t" only one. Callers therefore check the size before they read a
// late cell.
std::vector<std::vector<std::string>> rows(const std::string& text)
{
    std::vector<std::vector<std::string>> result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) {
            cells.push_back(cell);
        }
        result.push_back(cells);
    }
    return result;
}

// Polls every 5 ms until the condition holds or kLimit has passed. The last call after the loop
// counts a condition that came true right at the deadline; it also means the condition runs at
// least twice, so it must not have side effects.
bool eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

struct Echo : Provider {
    void on_request(std::uint16_t method, std::uint16_t, const Bytes& request, Reply_function reply) override
    {
        // The method is an index into the deployment's method_ids, not the wire id: index 0
        // (0x0001) is answered with code 0, index 1 (0x0002) with 0x21. The second answer is what
        // puts an ERROR message on the wire.
        reply(method == 1 ? 0x21 : 0, request);
    }
    void on_subscribe(std::uint16_t, Subscriber_id) override { ++subscribers; }
    // Atomic because the test thread polls it while the transport's callback may be counting.
    std::atomic<int> subscribers{0};
};

struct Counting : Consumer {
    void on_event(std::uint32_t, const Bytes&) override { ++events; }
    std::atomic<int> events{0};
};

// Describes the same service for both sides. The provider passes 0 as the peer port and gets no
// configured SD peer; the consumer passes the provider's SD port and so knows where to look.
Deployment deployment(std::uint16_t peer_sd_port, std::uint16_t data_port)
{
    Deployment d;
    if (peer_sd_port) {
        d.sd_peers.push_back({"127.0.0.1", peer_sd_port});
    }
    Service_deployment s;
    s.interface = kInterface;
    s.instance = "1";
    s.service_id = kService;
    s.instance_id = 1;
    s.major = 1;
    s.port = data_port;
    // The test names events and methods by their position in these lists: event 0 is 0x8001 on the
    // wire, methods 0 and 1 are 0x0001 and 0x0002.
    s.event_ids = {0x8001};
    s.eventgroup = 1;
    s.method_ids = {0x0001, 0x0002};
    d.services.push_back(s);
    return d;
}

/// Where every captured frame is read back from its ports, in order.
struct Frame {
    // Values stay as tshark prints them. A field that occurs several times in a frame is one
    // string joined by commas.
    std::string service, method, type, code, entry_types, ttls, option_ports;
};

TEST(Someip_tshark, a_captured_exchange_decodes_to_what_was_sent)
{
    // The shell prints a path only when it finds the program, so empty output means that it is not
    // installed.
    if (run("command -v tshark").empty()) {
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps adds it)";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "capturing on lo needs root";
    }
    // The process id keeps the files of test runs at the same time apart.
    const std::string dir = ::testing::TempDir() + "someip_tshark_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const std::string pcap = dir + "/exchange.pcapng";
    const std::string log = dir + "/capture.log";

    // The temporary socket lets the kernel pick a free port and closes at the end of the
    // statement, so the provider can bind that number. It has to be known up front for the capture
    // filter and for the check of the offered endpoint.
    const std::uint16_t data_port = Udp_socket("127.0.0.1", 0).local().port;
    Someip_transport provider(deployment(0, data_port));
    // Must come after the provider, whose SD port is known only once it exists.
    Someip_transport consumer(deployment(provider.sd_endpoint().port, 0));
    const std::string sd_a = std::to_string(provider.sd_endpoint().port);
    const std::string sd_b = std::to_string(consumer.sd_endpoint().port);
    // "udp port" matches source or destination, so the consumer's own data port needs no mention:
    // its traffic with the provider has data_port at the other end.
    const std::string ports = "udp port " + sd_a + " or udp port " + sd_b + " or udp port " + std::to_string(data_port);

    const pid_t capture = ::fork();
    if (capture == 0) {
        // Both output streams go to the log, which the parent polls for the start of the capture.
        // If exec fails, _exit ends the child without running the exit handlers and stdio flushes
        // copied from the test process. The duration option makes tshark stop by itself after 30
        // seconds even when no signal reaches it.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDERR_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::execlp("tshark", "tshark", "-i", "lo", "-f", ports.c_str(), "-a", "duration:30", "-w", pcap.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(capture, 0);
    // Reads the whole file again on each call, because tshark goes on writing to it.
    auto log_text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const bool capturing = eventually([&] { return log_text().find("File:") != std::string::npos; });
    // The child is killed and reaped before the skip, so no tshark process stays behind.
    if (!capturing) {
        ::kill(capture, SIGKILL);
        ::waitpid(capture, nullptr, 0);
        GTEST_SKIP() << "tshark cannot capture here: " << log_text();
    }
    std::this_thread::sleep_for(500ms);  // the capture is live a moment after it is reported

    // The scripted exchange: find, offer, subscribe and ack, a notification, a call answered with
    // RESPONSE and one with ERROR 0x21, the stop of the offer.
    const Instance_address address{kInterface, "1"};
    // The handler is empty because the test polls is_available instead.
    consumer.watch(kInterface, "*", [](const std::vector<std::string>&) {});
    auto echo = std::make_shared<Echo>();
    provider.offer(address, echo);
    ASSERT_TRUE(eventually([&] { return consumer.is_available(address); }));
    auto counting = std::make_shared<Counting>();
    consumer.subscribe(address, 0, counting);
    // The notification must wait for this: sent earlier, it would have no subscriber to go to.
    ASSERT_TRUE(eventually([&] { return echo->subscribers > 0; }));
    // The payload's lengths nest: the first word, 13, covers everything after it; the second, 9,
    // covers a 2-byte tag with a 4-byte value and a 2-byte tag with a 1-byte value. With the two
    // 4-byte length words that makes 17 bytes.
    provider.notify(address, 0, 0, kPositionsQuality);
    ASSERT_TRUE(eventually([&] { return counting->events > 0; }));
    std::atomic<int> replies{0};
    for (std::uint16_t method : {0, 1}) {
        consumer.request(address, method, Bytes{1, 2}, [&](std::uint8_t, Bytes) { ++replies; });
    }
    ASSERT_TRUE(eventually([&] { return replies == 2; }));
    provider.stop_offer(address);
    ASSERT_TRUE(eventually([&] { return !consumer.is_available(address); }));
    // Leaves tshark time to take in the last frames. SIGINT then ends the capture in order, and
    // waiting for the process ensures that the file is complete before it is read.
    std::this_thread::sleep_for(500ms);
    ::kill(capture, SIGINT);
    ::waitpid(capture, nullptr, 0);

    // The data port gets no decoding rule, so its frames count as SOME/IP only if tshark works
    // that out by itself; the check for an empty service below covers this.
    const std::string read = "tshark -r " + pcap + " -d udp.port==" + sd_a + ",someip -d udp.port==" + sd_b + ",someip";
    const auto frames = rows(run(read + " -T fields -E aggregator=, -e someip.serviceid -e someip.methodid"
                                        " -e someip.messagetype -e someip.returncode -e someipsd.entry.type"
                                        " -e someipsd.entry.ttl -e someipsd.option.port 2>/dev/null"));
    std::vector<Frame> decoded;
    for (const auto& cells : frames) {
        Frame f;
        // The order must match the -e options of the command above, since cells are assigned by
        // position.
        std::string* slots[] = {&f.service, &f.method, &f.type, &f.code, &f.entry_types, &f.ttls, &f.option_ports};
        // Cells that are missing at the end leave their strings empty. A row of four values and
        // three empty fields arrives as six cells, and option_ports keeps its default.
        for (std::size_t i = 0; i < cells.size() && i < 7; ++i) {
            *slots[i] = cells[i];
        }
        decoded.push_back(f);
    }
    // True if at least one frame matches. The strings are compared whole, so entry_types == "0x01"
    // does not match a frame with two offers, which reads "0x01,0x01".
    auto has = [&](const std::function<bool(const Frame&)>& match) {
        return std::any_of(decoded.begin(), decoded.end(), match);
    };
    // Without this, the loop below would pass on an empty capture.
    ASSERT_FALSE(decoded.empty()) << log_text();
    for (const Frame& f : decoded) {
        EXPECT_FALSE(f.service.empty()) << "a frame not decoded as SOME/IP";
    }
    // Both deployments leave offer_ttl at its default, so the provider's value also serves to
    // check the consumer's subscribe entry.
    const std::string ttl = std::to_string(provider.deployment().offer_ttl);
    const std::string data = std::to_string(data_port);
    // SD messages carry the fixed service 0xffff and method 0x8100; entry type 0x00 is the find.
    EXPECT_TRUE(has([](const Frame& f) { return f.service == "0xffff" && f.method == "0x8100" && f.entry_types == "0x00"; }));
    EXPECT_TRUE(has([&](const Frame& f) { return f.entry_types == "0x01" && f.ttls == ttl && f.option_ports == data; }));
    // The stop of an offer has no entry type of its own: it is an offer entry with TTL 0.
    EXPECT_TRUE(has([&](const Frame& f) { return f.entry_types == "0x01" && f.ttls == "0"; }));
    // A subscribe (0x06) has to name the endpoint that wants the events, hence the check for an
    // option port; the acknowledgement (0x07) below is checked for its TTL only.
    EXPECT_TRUE(has([&](const Frame& f) { return f.entry_types == "0x06" && f.ttls == ttl && !f.option_ports.empty(); }));
    EXPECT_TRUE(has([&](const Frame& f) { return f.entry_types == "0x07" && f.ttls == ttl; }));
    EXPECT_TRUE(has([](const Frame& f) { return f.service == "0x4242" && f.method == "0x8001" && f.type == "0x02"; }));
    EXPECT_TRUE(has([](const Frame& f) { return f.method == "0x0001" && f.type == "0x00"; }));
    EXPECT_TRUE(has([](const Frame& f) { return f.method == "0x0001" && f.type == "0x80" && f.code == "0x00"; }));
    EXPECT_TRUE(has([](const Frame& f) { return f.method == "0x0002" && f.type == "0x81" && f.code == "0x21"; }));
    // The filter prints only frames that match it, so empty output is the good result and anything
    // else is shown as the failure message.
    const std::string faulty = run(read + " -Y \"_ws.malformed || _ws.expert.group == 0x07000000 || "
                                          "_ws.expert.severity >= 0x00800000\" 2>/dev/null");
    EXPECT_TRUE(faulty.empty()) << faulty;

    // The parameter tables decode the notification's TLV members.
    for (const auto& [name, text] : kProfile) {
        // The tables are written only now, so the reads above ran without them.
        // WIRESHARK_CONFIG_DIR makes the next run take this directory as its configuration.
        std::ofstream(dir + "/" + name) << text << "\n";
    }
    const auto tags = rows(run("WIRESHARK_CONFIG_DIR=" + dir + " " + read +
                               " -Y \"someip.methodid == 0x8001\" -T fields -E aggregator=, "
                               "-e someip.payload.wtlvtag.data_id -e someip.payload.wtlvtag.wire_type -e _ws.expert 2>/dev/null"));
    // The script sends a single notification, so exactly one row is expected.
    ASSERT_EQ(tags.size(), 1u);
    ASSERT_GE(tags[0].size(), 2u);
    // The wire type sits above the 12-bit data id in each tag: 0x2000 is type 2 with id 0, 0x0009
    // is type 0 with id 9. Joined by the aggregator, the ids read "0,9" and the types "2,0".
    EXPECT_EQ(tags[0][0], "0,9");
    EXPECT_EQ(tags[0][1], "2,0");
    // rows() drops an empty last cell, so a missing third cell and an empty one both mean no
    // expert info.
    EXPECT_TRUE(tags[0].size() < 3 || tags[0][2].empty()) << tags[0][2];
    run("rm -rf " + dir);
}

}  // namespace
