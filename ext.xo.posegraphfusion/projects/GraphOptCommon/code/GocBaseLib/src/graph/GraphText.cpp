/*
 * Reads a graph text in two phases and writes one back. Each line is cut into tokens, a parser
 * checks and converts them, and the element made by the factory is staged; elements are added to
 * the graph only by commit, after the last line has been accepted. Edges and FIX lines look up
 * vertices among the staged ones and in the graph, so a vertex must come earlier in the text than
 * the lines that name it.
 */
#include "graph/GraphText.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "graph/InformationCheck.h"

namespace goc::graph {

namespace {

// The carriage return counts as a blank, so lines that end in CR LF split the same way.
constexpr std::string_view kBlanks = " \t\r\v\f";

// The tokens are views into the caller's string and hold only while it is unchanged. "FIX 3 #
// base" gives FIX and 3; a line of blanks or of a comment alone gives no tokens.
std::vector<std::string_view> splitGraphLine(std::string_view line) {
    const size_t comment = line.find('#');
    if (comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    std::vector<std::string_view> tokens;
    size_t pos = line.find_first_not_of(kBlanks);
    while (pos != std::string_view::npos) {
        const size_t end = line.find_first_of(kBlanks, pos);
        tokens.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
    }
    return tokens;
}

// Reads the tokens of one line in order, with errors that name the line.
class GraphLineParser {
public:
    GraphLineParser(int line, const std::vector<std::string_view>& tokens) : line_(line), tokens_(tokens) {}

    [[noreturn]] void fail(const std::string& reason) const { throw GraphFormatError(line_, reason); }

    // count includes the tag, which is why the message takes one off both numbers. The add methods
    // call this before they read tokens by position, so their indices are in range.
    void expectCount(size_t count) const {
        if (tokens_.size() != count) {
            fail(std::string(tokens_[0]) + " takes " + std::to_string(count - 1) + " fields, the line has " +
                 std::to_string(tokens_.size() - 1));
        }
    }

    // The whole token must be consumed, so "12a" and "1.5" fail, as do a leading plus sign, a
    // negative id and a value too large for int.
    int id(size_t i) const {
        const std::string_view t = tokens_[i];
        int value = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (ec != std::errc() || end != t.data() + t.size() || value < 0) {
            fail("bad id '" + std::string(t) + "'");
        }
        return value;
    }

    double number(size_t i) const {
        const std::string_view t = tokens_[i];
        double value = 0.0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        // from_chars accepts "nan" and "inf" as numbers, hence the separate test for finite
        // values.
        if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) {
            fail("bad number '" + std::string(t) + "'");
        }
        return value;
    }

    std::vector<double> numbers(size_t first) const {
        std::vector<double> values;
        for (size_t i = first; i < tokens_.size(); ++i) {
            values.push_back(number(i));
        }
        return values;
    }

    size_t size() const { return tokens_.size(); }

private:
    int line_;
    // Held by reference, so the token vector must outlive the parser; in readGraph both last for
    // one line.
    const std::vector<std::string_view>& tokens_;
};

// Elements read so far; they enter the graph only when the whole text has been read.
class StagedGraph {
public:
    explicit StagedGraph(const SparseOptimizer& graph) : graph_(graph) {
        if (!graph.edges().empty()) {
            // Edges are listed in id order, so the last one has the highest id; without edges the
            // numbering starts at 0.
            nextEdgeId_ = (*graph.edges().rbegin())->id() + 1;
        }
    }

    // Callers take null to mean that neither the staged vertices nor the graph has the id.
    Vertex* find(int id) const {
        const auto it = vertices_.find(id);
        return it != vertices_.end() ? it->second.get() : graph_.vertex(id);
    }

    void addVertex(const GraphLineParser& p, std::unique_ptr<Vertex> v) {
        p.expectCount(2 + static_cast<size_t>(v->dataCount()));
        const int id = p.id(1);
        if (find(id) != nullptr) {
            p.fail("vertex " + std::to_string(id) + " exists already");
        }
        v->setId(id);
        // The temporary vector lives until the end of the full call, so readData may use the
        // pointer but must not keep it.
        v->readData(p.numbers(2).data());
        vertices_.emplace(id, std::move(v));
    }

    void addEdge(const GraphLineParser& p, std::unique_ptr<Edge> e) {
        // A new edge already has its vertex slots, still to be filled, and their number says how
        // many ids the line carries.
        const size_t ids = e->vertices().size();
        p.expectCount(1 + ids + static_cast<size_t>(e->dataCount()));
        for (size_t i = 0; i < ids; ++i) {
            const int id = p.id(1 + i);
            Vertex* v = find(id);
            if (v == nullptr) {
                p.fail("no vertex " + std::to_string(id));
            }
            // The same id finds the same object, so comparing pointers is enough: an edge from 4
            // to 4 is refused at its second id.
            for (size_t j = 0; j < i; ++j) {
                if (e->vertex(j) == v) {
                    p.fail("vertex " + std::to_string(id) + " appears twice");
                }
            }
            if (!e->setVertex(i, v)) {
                p.fail("vertex " + std::to_string(id) + " is of the wrong type for this edge");
            }
        }
        e->readData(p.numbers(1 + ids).data());
        if (!isSymmetricPositiveDefinite(e->informationMatrix())) {
            p.fail("the information matrix is not symmetric positive definite");
        }
        // The largest int is never handed out here, so the increment below cannot overflow.
        if (nextEdgeId_ == std::numeric_limits<int>::max()) {
            p.fail("too many edges");
        }
        e->setId(nextEdgeId_++);
        edges_.push_back(std::move(e));
    }

    // One line may name several vertices. They are only noted here and become fixed in commit.
    void fix(const GraphLineParser& p) {
        if (p.size() < 2) {
            p.fail("FIX needs a vertex id");
        }
        for (size_t i = 1; i < p.size(); ++i) {
            Vertex* v = find(p.id(i));
            if (v == nullptr) {
                p.fail("no vertex " + std::to_string(p.id(i)) + " to fix");
            }
            fixes_.push_back(v);
        }
    }

    // Fixes count as content too, so a text that only fixes vertices already in the graph is
    // accepted even beside unknown tags.
    bool empty() const { return vertices_.empty() && edges_.empty() && fixes_.empty(); }

    GraphReadCounts commit(SparseOptimizer& graph) {
        GraphReadCounts counts;
        // Vertices go in before the edges that refer to them. Moving a unique_ptr does not move
        // the vertex itself, so the pointers held by the edges and by fixes_ keep their targets.
        for (auto& [id, v] : vertices_) {
            graph.addVertex(std::move(v));
            ++counts.vertices;
        }
        for (auto& e : edges_) {
            graph.addEdge(std::move(e));
            ++counts.edges;
        }
        // Counts entries rather than distinct vertices: "FIX 1 1" adds 2.
        for (Vertex* v : fixes_) {
            v->setFixed(true);
            ++counts.fixed;
        }
        return counts;
    }

private:
    const SparseOptimizer& graph_;
    // Declared before edges_, so when a throw discards the stage the edges are destroyed before
    // the vertices they point to.
    std::map<int, std::unique_ptr<Vertex>> vertices_;
    std::vector<std::unique_ptr<Edge>> edges_;
    std::vector<Vertex*> fixes_;
    int nextEdgeId_ = 0;
};

void writeGraphNumber(std::ostream& out, double value) {
    char buffer[64];
    // Without a precision to_chars gives the shortest form that reads back exactly; for a double
    // that is at most 24 characters, so the buffer suffices.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out << ' ' << std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

void writeGraphData(std::ostream& out, const Element& element) {
    std::vector<double> values(static_cast<size_t>(element.dataCount()));
    element.writeData(values.data());
    for (const double v : values) {
        writeGraphNumber(out, v);
    }
    out << '\n';
}

const std::string& graphTagOf(const Factory& factory, const Element& element) {
    const std::string* tag = factory.tagOf(element);
    if (tag == nullptr) {
        throw std::invalid_argument(std::string("no tag for graph element class ") + typeid(element).name());
    }
    return *tag;
}

}  // namespace

GraphFormatError::GraphFormatError(int line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

GraphReadCounts readGraph(std::istream& in, SparseOptimizer& graph, const Factory& factory) {
    StagedGraph staged(graph);
    int unknownLines = 0;
    int firstUnknownLine = 0;
    std::string firstUnknownTag;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        // Blank and comment lines are counted as well, so an error names the line's true position
        // in the text.
        ++line;
        const std::vector<std::string_view> tokens = splitGraphLine(text);
        if (tokens.empty()) {
            continue;
        }
        const GraphLineParser parser(line, tokens);
        const std::string tag(tokens[0]);
        // FIX makes no element, so it is handled before the factory is asked.
        if (tag == kFixTag) {
            staged.fix(parser);
            continue;
        }
        // An unknown tag gives null; both casts below then give null too, and the line is only
        // counted.
        std::unique_ptr<Element> element = factory.construct(tag);
        if (auto* v = dynamic_cast<Vertex*>(element.get())) {
            // Ownership passes to a pointer of the derived type, and nothing between the release
            // and the new owner can throw.
            element.release();
            staged.addVertex(parser, std::unique_ptr<Vertex>(v));
        } else if (auto* e = dynamic_cast<Edge*>(element.get())) {
            element.release();
            staged.addEdge(parser, std::unique_ptr<Edge>(e));
        } else {
            if (unknownLines++ == 0) {
                firstUnknownLine = line;
                firstUnknownTag = tag;
            }
        }
    }
    // Unknown lines beside known elements are extensions; a text of unknown lines alone is a
    // graph of another kind (a 3D one, say).
    if (unknownLines > 0 && staged.empty()) {
        throw GraphFormatError(firstUnknownLine, "unknown element tag '" + firstUnknownTag +
                                                     "', and the text has no element of a known type");
    }
    GraphReadCounts counts = staged.commit(graph);
    counts.unknownLines = unknownLines;
    return counts;
}

void writeGraph(std::ostream& out, const SparseOptimizer& graph, const Factory& factory) {
    // Every class must have a tag before the first line is written.
    for (const auto& entry : graph.vertices()) {
        // Called only for its exception; the tag is looked up again when the line is written.
        graphTagOf(factory, *entry.second);
    }
    for (const Edge* e : graph.edges()) {
        graphTagOf(factory, *e);
    }
    for (const auto& [id, v] : graph.vertices()) {
        out << graphTagOf(factory, *v) << ' ' << id;
        writeGraphData(out, *v);
        // The FIX line follows its vertex directly, so on reading the vertex is already staged.
        if (v->fixed()) {
            out << kFixTag << ' ' << id << '\n';
        }
    }
    for (const Edge* e : graph.edges()) {
        out << graphTagOf(factory, *e);
        for (const Vertex* v : e->vertices()) {
            out << ' ' << v->id();
        }
        writeGraphData(out, *e);
    }
}

}  // namespace goc::graph
