// Graph element creators by tag, for reading and writing the text form.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "graph/Element.h"

namespace goc::graph {

constexpr const char* kVertexSE2Tag = "VERTEX_SE2";
constexpr const char* kVertexPointXYTag = "VERTEX_XY";
constexpr const char* kEdgeSE2Tag = "EDGE_SE2";
constexpr const char* kEdgeSE2PointXYTag = "EDGE_SE2_XY";
constexpr const char* kEdgePointXYSE2Tag = "EDGE_XY_SE2";

class ElementCreator {
public:
    virtual ~ElementCreator() = default;
    virtual std::unique_ptr<Element> construct() const = 0;
    // The exact class that construct makes, and its name as the run-time type information
    // spells it.
    virtual std::type_index type() const = 0;
    std::string name() const { return type().name(); }
};

template <typename T>
class TypedElementCreator : public ElementCreator {
public:
    std::unique_ptr<Element> construct() const override { return std::make_unique<T>(); }
    std::type_index type() const override { return typeid(T); }
};

// A new factory knows the five standard tags; the process-wide one is global().
class Factory {
public:
    Factory();
    static Factory& global();

    // False (and nothing changes) when the tag or the class is known already.
    bool registerType(const std::string& tag, std::unique_ptr<ElementCreator> creator);
    template <typename T>
    bool registerType(const std::string& tag) {
        return registerType(tag, std::make_unique<TypedElementCreator<T>>());
    }
    bool unregisterType(const std::string& tag);
    // Back to the standard tags only.
    void reset();

    bool knows(const std::string& tag) const { return creators_.count(tag) != 0; }
    // A new element of the tag's class; null when the tag is unknown.
    std::unique_ptr<Element> construct(const std::string& tag) const;
    // The tag of the element's exact class; null when that class is not registered.
    const std::string* tagOf(const Element& element) const;
    std::vector<std::string> tags() const;

private:
    std::map<std::string, std::unique_ptr<ElementCreator>> creators_;
    std::unordered_map<std::type_index, std::string> tagsByType_;
};

}  // namespace goc::graph
