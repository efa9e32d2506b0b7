// The bounded ring of received map layers between the map-data client's handlers and the
// map-data thread: 50 layers, the oldest overwritten when full.
#pragma once

#include "xog/services/lvm2/datatypes/LayerElements.h"

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

template <typename Layer>
class LayerRing {
public:
    static constexpr std::size_t kCapacity = 50;
    using Buffer = boost::circular_buffer<Layer>;

    LayerRing() : front(kCapacity), spare(kCapacity) {}
    LayerRing(const LayerRing&) = delete;
    LayerRing& operator=(const LayerRing&) = delete;

    /// Appends the layer; a full ring loses its oldest.
    void push(Layer&& layer)
    {
        std::lock_guard<std::mutex> guard(lock);
        front.push_back(std::move(layer));
        count.store(front.size(), std::memory_order_relaxed);
    }

    /// Every waiting layer, oldest first; the ring is empty afterwards.
    Buffer takeAll()
    {
        Buffer taken(kCapacity);
        {
            std::lock_guard<std::mutex> guard(lock);
            front.swap(spare);
            count.store(0, std::memory_order_relaxed);
            taken.swap(spare);
        }
        return taken;
    }

    std::size_t size() const noexcept { return count.load(std::memory_order_relaxed); }

private:
    Buffer front;
    Buffer spare;
    std::mutex lock;
    std::atomic<std::size_t> count{0};
};

using LinkLayerRing = LayerRing<xog::services::lvm2::datatypes::DT_linkLayerShortRange_struct>;
using LaneLayerRing = LayerRing<xog::services::lvm2::datatypes::DT_laneLayer_struct>;

/// A layer has data when its content and its layer information are both present.
template <typename Layer, typename Content>
bool hasLayerData(const Layer& layer, const Content Layer::*content)
{
    return static_cast<bool>(layer.*content) && static_cast<bool>(layer.layerInfo);
}
