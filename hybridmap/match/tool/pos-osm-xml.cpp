// pos-osm-xml IN OUT.osm: rewrites an OSM extract (.osm.pbf or .osm) as OSM XML, for the drive
// generator of the matching figures, which reads XML only.
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pos-osm-xml IN OUT.osm\n");
        return 2;
    }
    try {
        osmium::io::Reader reader(argv[1]);
        osmium::io::Header header = reader.header();
        osmium::io::Writer writer(osmium::io::File(argv[2], "osm"), header, osmium::io::overwrite::allow);
        while (osmium::memory::Buffer buffer = reader.read()) {
            writer(std::move(buffer));
        }
        writer.close();
        reader.close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pos-osm-xml: %s\n", error.what());
        return 1;
    }
    return 0;
}
