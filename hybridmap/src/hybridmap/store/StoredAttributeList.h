// An attribute list of a link as the link store keeps it: its id in fifteen bytes and each entry
// as two 32-bit bounds, the value and the direction, instead of the middleware list's objects.
#pragma once

#include "hybridmap/store/CompactId.h"

#include <cstdint>
#include <vector>

namespace hybridmap {

/// Gives back a list equal, member by member, to the one it was made from: the distances are
/// centimetre counts, which a Distance holds in 32 bits. An empty list holds no entry storage.
template <typename T>
class StoredAttributeList {
public:
    StoredAttributeList() = default;
    explicit StoredAttributeList(const LinkIdAttributeList<T>& list)
        : m_linkId(list.linkId), m_linkLength(list.linkLength.getCount())
    {
        m_entries.reserve(list.entries.size());
        for (const auto& entry : list.entries) {
            m_entries.push_back({entry.range.from.getCount(), entry.range.to.getCount(), entry.value, entry.direction});
        }
    }

    LinkIdAttributeList<T> get() const
    {
        using zel::common::units::Distance;
        LinkIdAttributeList<T> list;
        m_linkId.copyTo(list.linkId);
        list.linkLength = Distance(m_linkLength);
        list.entries.reserve(m_entries.size());
        for (const Entry& entry : m_entries) {
            list.entries.push_back({{Distance(entry.from), Distance(entry.to)}, entry.value, entry.direction});
        }
        return list;
    }

private:
    struct Entry {
        std::int32_t from;
        std::int32_t to;
        T value;
        std::uint8_t direction;
    };

    CompactLinkId m_linkId;
    std::int32_t m_linkLength = 0;
    std::vector<Entry> m_entries;
};

}  // namespace hybridmap
