/*
 * Assembles a GML document as a TinyXML node tree and writes it out on request. The configuration
 * step builds the fixed skeleton and keeps two things for later: a pointer to the landmarks
 * element and a copy of the column list. Adding a feature hangs nodes below that element and
 * labels the values from that list, so the configuration has to come first. Clearing drops the
 * tree, after which the configuration must be built again before the next feature.
 */
#include "GMLExporter.h"

#include "zav/util/StreamLogger.h"

#include <iomanip>
#include <memory>
#include <sstream>

namespace GMLExporter {

namespace {
constexpr const char* kSourceName = "GMLExporter";
constexpr std::int32_t kErrorLevel = 2;
constexpr std::int32_t kErrorThreshold = 1;  ///< only while the library verbosity is above 0

constexpr const char* kEmptyCoordinates = "Error in GMLExporter: coordinate vector is empty.";
constexpr const char* kOddCoordinates = "Error in GMLExporter: Size of coordinate vector is odd.";
constexpr const char* kValueCountMismatch =
    "Error in GMLExporter: Length of given data vector does not match the length of elements specified in "
    "createXMLConfiguration.";

constexpr const char* kGmlNamespace = "http://www.opengis.net/gml";
constexpr const char* kXsiNamespace = "http://www.w3.org/2000/10/XMLSchema-instance";
// Significant digits, not decimals: 0.1 still prints as 0.1, where 17 digits would print
// 0.10000000000000001.
constexpr int kCoordinatePrecision = 16;

TiXmlElement* appendElement(TiXmlNode& parent, const char* name)
{
    // The parent takes ownership of the new node, so the returned pointer is borrowed and lasts
    // until the document is cleared.
    return parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

TiXmlElement* appendTextElement(TiXmlNode& parent, const char* name, const std::string& text)
{
    TiXmlElement* element = appendElement(parent, name);
    element->LinkEndChild(new TiXmlText(text));
    return element;
}
}  // namespace

void cGMLExporter::clear()
{
    m_document.Clear();
    // Both pointers refer to nodes that Clear has just deleted. The file name and the column list
    // stay as they were.
    m_featureCollection = nullptr;
    m_landmarks = nullptr;
}

void cGMLExporter::setFileName(const std::string& fileName) { m_fileName = fileName; }

void cGMLExporter::createXMLConfiguration(const ColumnDefinitions& columns)
{
    // An empty standalone value is left out of the declaration by the printer.
    m_document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));

    TiXmlElement* root = appendElement(m_document, "KDXDataFile");
    root->SetAttribute("xmlns:gml", kGmlNamespace);
    root->SetAttribute("xmlns:xsi", kXsiNamespace);

    TiXmlElement* inputTemplate = appendElement(*root, "KDXGMLInputTemplate");
    appendTextElement(*inputTemplate, "CollectionElement", "featureCollection");
    appendTextElement(*inputTemplate, "FeatureElement", "feature");
    appendTextElement(*inputTemplate, "GeometryElement", "geometry");
    TiXmlElement* definitions = appendElement(*inputTemplate, "ColumnDefinitions");
    // The name goes in twice: as the column's own name and as the attribute value by which a
    // reader finds the matching property element that addFeature writes.
    for (const sColumnDefinition& column : columns) {
        TiXmlElement* columnElement = appendElement(*definitions, "column");
        appendTextElement(*columnElement, "name", column.name);
        appendTextElement(*columnElement, "type", getTypeName(column));
        TiXmlElement* valueElement = appendElement(*columnElement, "valueElement");
        valueElement->SetAttribute("elementName", "property");
        valueElement->SetAttribute("attributeName", "name");
        valueElement->SetAttribute("attributeValue", column.name);
        appendElement(*columnElement, "valueLocation")->SetAttribute("position", "body");
    }

    m_featureCollection = appendElement(*root, "featureCollection");
    m_landmarks = appendElement(*m_featureCollection, "landmarks");
    // Kept so that addFeature can check the value count and name the properties.
    m_columns = columns;
}

bool cGMLExporter::addFeature(const std::vector<double>& coordinates, const std::vector<std::string>& values)
{
    // Tested before the parity check, which a size of 0 would pass.
    if (coordinates.empty()) {
        reportError(kEmptyCoordinates, __LINE__);
        return false;
    }
    if (coordinates.size() % 2 != 0) {
        reportError(kOddCoordinates, __LINE__);
        return false;
    }
    // Also keeps m_columns[i] in range in the property loop below.
    if (values.size() != m_columns.size()) {
        reportError(kValueCountMismatch, __LINE__);
        return false;
    }
    std::ostringstream text;
    text << std::setprecision(kCoordinatePrecision);
    for (std::size_t i = 0; i < coordinates.size(); i += 2) {
        // Commas join x and y, blanks separate pairs: {1.5, 2.25, 3, 4} becomes "1.5,2.25 3,4".
        text << (i == 0 ? "" : " ") << coordinates[i] << "," << coordinates[i + 1];
    }
    TiXmlElement* feature = appendFeature(coordinates.size() == 2 ? "gml:Point" : "gml:LineString", text.str());
    for (std::size_t i = 0; i < values.size(); ++i) {
        TiXmlElement* property = appendTextElement(*feature, "property", values[i]);
        property->SetAttribute("name", m_columns[i].name);
    }
    return true;
}

TiXmlElement* cGMLExporter::appendFeature(const std::string& geometryElement, const std::string& coordinateText)
{
    TiXmlElement* feature = appendElement(*m_landmarks, "feature");
    TiXmlElement* geometry = appendElement(*feature, "geometry");
    TiXmlElement* shape = appendElement(*geometry, geometryElement.c_str());
    appendTextElement(*shape, "gml:coordinates", coordinateText);
    return feature;
}

bool cGMLExporter::save() { return m_document.SaveFile(m_fileName); }

std::string cGMLExporter::getTypeName(const sColumnDefinition& column)
{
    // The value type is a plain integer, so numbers outside the enumeration can arrive here and
    // fall to the default.
    switch (column.valueType) {
    case kStringColumn:
        return "STRING";
    case kDoubleColumn:
        return "DOUBLE";
    default:
        return "UNKNOWN";
    }
}

void cGMLExporter::reportError(const std::string& text, int line)
{
    ZAV::util::StreamLogger::global().message(kErrorLevel, kErrorThreshold, kSourceName, line) << text << std::endl;
}

}  // namespace GMLExporter
