// pos-osm-xml IN OUT.osm: rewrites an OSM extract (.osm.pbf or .osm) as OSM XML, for the drive
// generator of the matching figures, which reads XML only.
#include "hybridmap/osm/ExtractXml.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pos-osm-xml IN OUT.osm\n");
        return 2;
    }
    try {
        hybridmap::osm::writeExtractAsXml(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pos-osm-xml: %s\n", error.what());
        return 1;
    }
    return 0;
}
