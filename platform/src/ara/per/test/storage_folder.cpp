/*
 * Gives each test a fresh temporary folder, whose path it puts into an environment variable, with
 * helpers that read, write and list files there by bare name. Beside the fixture stand an exact
 * comparison of values and a scope object that takes from the calling thread the capabilities that
 * override file permissions, so that permission checks apply even to root.
 */
#include "storage_folder.h"

#include "ara/per/detail/kvs_type_access.h"
#include "ara/per/key_value_storage.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ara::per::test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Capabilities 1, 2 and 3 give the mask 14; being below 32, they lie in the first of the two data
// elements.
constexpr unsigned kAccessOverrides =
    1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;

void capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // Version 3 of the interface takes two elements of 32 bits each. The 0 is the pid and means
    // the calling thread, so other threads keep their capabilities.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    const long rc = set ? syscall(SYS_capset, &header, data) : syscall(SYS_capget, &header, data);
    ASSERT_EQ(rc, 0) << std::strerror(errno);
}

}  // namespace

void StorageFolderTest::SetUp()
{
    std::string pattern = parentFolder() + "/pos_per_test_XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the folder's real name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    m_folder = pattern;
    ::setenv(kStorageFolderVariable, m_folder.c_str(), 1);
}

std::string StorageFolderTest::parentFolder() const
{
    return fs::temp_directory_path().string();
}

void StorageFolderTest::TearDown()
{
    ::unsetenv(kStorageFolderVariable);
    std::error_code ec;
    // A test may have taken rights from the folder, without which its content cannot be removed.
    // The error code keeps the cleanup from throwing.
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_folder, ec);
}

std::string StorageFolderTest::readFile(const std::string& file) const
{
    return slurp(path(file));
}

void StorageFolderTest::writeFile(const std::string& file, const std::string& text) const
{
    std::ofstream out(path(file), std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << path(file);
}

bool StorageFolderTest::exists(const std::string& file) const
{
    return fs::exists(path(file));
}

std::vector<std::string> StorageFolderTest::files() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorted names can be compared with an expected list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string seedText(const std::string& name)
{
    return slurp(std::string(POS_TEST_SOURCE_DIR) + "/../fuzz/seeds/kvs_file/" + name);
}

bool sameValue(const KvsType& a, const KvsType& b)
{
    const auto& x = detail::KvsTypeAccess::value(a);
    const auto& y = detail::KvsTypeAccess::value(b);
    const auto* dx = std::get_if<double>(&x);
    const auto* dy = std::get_if<double>(&y);
    if (dx != nullptr && dy != nullptr) {
        // Comparing bytes tells 0.0 from -0.0, which == would not, while two NaNs count as equal
        // whatever their bits.
        return (std::isnan(*dx) && std::isnan(*dy)) || std::memcmp(dx, dy, sizeof *dx) == 0;
    }
    return x == y;
}

WithoutAccessOverride::WithoutAccessOverride()
{
    __user_cap_data_struct data[2]{};
    capabilities(data, false);
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Only the effective set is cut; the permitted set keeps the bits, which lets the destructor
    // raise them again.
    data[0].effective &= ~kAccessOverrides;
    capabilities(data, true);
}

WithoutAccessOverride::~WithoutAccessOverride()
{
    __user_cap_data_struct data[2]{};
    capabilities(data, false);
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    capabilities(data, true);
}

}  // namespace ara::per::test
