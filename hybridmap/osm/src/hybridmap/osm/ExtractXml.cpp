#include "hybridmap/osm/ExtractXml.h"

#include "hybridmap/osm/ExtractReader.h"

#include <osmium/io/writer.hpp>
#include <osmium/io/xml_output.hpp>

#include <memory>
#include <utility>

namespace hybridmap::osm {

void writeExtractAsXml(const std::string& in, const std::string& out)
{
    const std::unique_ptr<osmium::io::Reader> reader = openExtract(osmium::io::File(in));
    osmium::io::Writer writer(osmium::io::File(out, "osm"), reader->header(), osmium::io::overwrite::allow);
    while (osmium::memory::Buffer buffer = reader->read()) {
        writer(std::move(buffer));
    }
    writer.close();
    reader->close();
}

}  // namespace hybridmap::osm
