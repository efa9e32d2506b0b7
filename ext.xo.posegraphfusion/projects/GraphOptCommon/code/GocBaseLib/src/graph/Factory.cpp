/*
 * Keeps two maps in step, tag to creator for reading and run-time class to tag for writing.
 * Registration adds to both and removal erases from both, so a tag stands for one class and a
 * class has one tag.
 */
#include "graph/Factory.h"

#include "graph/EdgePointXYSE2.h"
#include "graph/EdgeSE2.h"
#include "graph/EdgeSE2PointXY.h"
#include "graph/VertexPointXY.h"
#include "graph/VertexSE2.h"

namespace goc::graph {

Factory::Factory() {
    reset();
}

Factory& Factory::global() {
    static Factory factory;
    return factory;
}

void Factory::reset() {
    creators_.clear();
    tagsByType_.clear();
    registerType<VertexSE2>(kVertexSE2Tag);
    registerType<VertexPointXY>(kVertexPointXYTag);
    registerType<EdgeSE2>(kEdgeSE2Tag);
    registerType<EdgeSE2PointXY>(kEdgeSE2PointXYTag);
    registerType<EdgePointXYSE2>(kEdgePointXYSE2Tag);
}

bool Factory::registerType(const std::string& tag, std::unique_ptr<ElementCreator> creator) {
    // The null test comes first because the last test calls the creator.
    if (!creator || knows(tag) || tagsByType_.count(creator->type()) != 0) {
        return false;
    }
    tagsByType_.emplace(creator->type(), tag);
    creators_.emplace(tag, std::move(creator));
    return true;
}

bool Factory::unregisterType(const std::string& tag) {
    const auto it = creators_.find(tag);
    if (it == creators_.end()) {
        return false;
    }
    // This entry goes first, since its key comes from the creator that the next erase destroys.
    tagsByType_.erase(it->second->type());
    creators_.erase(it);
    return true;
}

std::unique_ptr<Element> Factory::construct(const std::string& tag) const {
    const auto it = creators_.find(tag);
    return it == creators_.end() ? nullptr : it->second->construct();
}

const std::string* Factory::tagOf(const Element& element) const {
    // typeid gives the dynamic class, so an object derived from a registered class is not found
    // under its base.
    const auto it = tagsByType_.find(typeid(element));
    return it == tagsByType_.end() ? nullptr : &it->second;
}

std::vector<std::string> Factory::tags() const {
    std::vector<std::string> out;
    for (const auto& entry : creators_) {
        out.push_back(entry.first);
    }
    return out;
}

}  // namespace goc::graph
