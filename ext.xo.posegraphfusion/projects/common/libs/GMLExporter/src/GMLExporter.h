// Builds one GML document in memory: a template block naming its collection, feature and
// geometry elements and declaring its columns, then a feature collection to append features to.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GMLExporter {

/// Value types of a column.
enum ColumnValueType : std::int32_t {
    kStringColumn = 0,
    kDoubleColumn = 1,
};

struct sColumnDefinition {
    std::int32_t valueType = kStringColumn;
    std::string name;
};

using ColumnDefinitions = std::vector<sColumnDefinition>;

class cGMLExporter {
public:
    cGMLExporter() = default;
    cGMLExporter(const cGMLExporter&) = delete;
    cGMLExporter& operator=(const cGMLExporter&) = delete;
    virtual ~cGMLExporter() = default;

    /// Removes every node of the document.
    void clear();
    void setFileName(const std::string& fileName);
    /// Builds declaration, root, template block and the empty feature collection.
    void createXMLConfiguration(const ColumnDefinitions& columns);
    /// Appends one feature: a point for one (x, y) pair, a line string for more, and one property
    /// per column. False (logged, nothing appended) for no or an odd number of coordinates or a
    /// value count other than the column count.
    bool addFeature(const std::vector<double>& coordinates, const std::vector<std::string>& values);
    /// Writes the document to the file name; false when the file cannot be written.
    bool save();
    /// "STRING", "DOUBLE" or "UNKNOWN".
    static std::string getTypeName(const sColumnDefinition& column);

    /// The document as built so far.
    const TiXmlDocument& document() const { return m_document; }

protected:
    /// Appends a feature of a named geometry element and its coordinate text to the collection.
    TiXmlElement* appendFeature(const std::string& geometryElement, const std::string& coordinateText);
    /// Reports one feature error (library verbosity above 0).
    static void reportError(const std::string& text, int line);

    std::string m_fileName;
    TiXmlDocument m_document;
    TiXmlElement* m_featureCollection = nullptr;
    TiXmlElement* m_landmarks = nullptr;
    ColumnDefinitions m_columns;
};

}  // namespace GMLExporter
