/*
 * Maps a conversion character of a log pattern to a newly built converter. createConverter
 * searches a table that pairs each character with a builder function, and the builder picks its
 * options by position. Supporting another character takes one more table row.
 */
#include "zel/common/logging/LogConverterFactory.h"

#include "zel/common/logging/LogDatePatternConverter.h"
#include "zel/common/logging/LogFieldConverters.h"
#include "zel/common/logging/LogHighlightPatternConverter.h"

namespace zel::common::logging {

namespace {
using Options = std::vector<std::string>;
using Builder = std::shared_ptr<LogPatternConverter> (*)(const Options&);

// Lets a builder ask for an option that was not given; it then gets an empty text.
std::string option(const Options& options, std::size_t index)
{
    return index < options.size() ? options[index] : std::string();
}

/// Gives the first option to the converter as its prefix and suffix, when there is one.
std::shared_ptr<LogPatternConverter> decorated(std::shared_ptr<LogPatternConverter> converter,
                                               const Options& options)
{
    if (!options.empty()) {
        converter->setOption(options[0]);
    }
    return converter;
}

// The builders are lambdas without captures, which convert to this plain function pointer. Each
// spells out its return type because the conversion needs exactly the base class pointer, not that
// of the concrete converter.
struct ConverterKind {
    char character;
    Builder build;
};

// The conversion characters and how each builds its converter from the options.
const ConverterKind kConverterKinds[] = {
    {'a', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         return decorated(std::make_shared<LogAppPatternConverter>(), o);
     }},
    {'c', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         // The second option selects the abbreviator for the logger name; with fewer than two
         // options the NOP one is used. The first option still serves as prefix and suffix.
         std::shared_ptr<const LogNameAbbreviator> abbreviator =
             o.size() >= 2 ? LogNameAbbreviator::getAbbreviator(o[1]) : std::make_shared<NOPAbbreviator>();
         return decorated(std::make_shared<LogLoggerPatternConverter>(std::move(abbreviator)), o);
     }},
    {'d', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         // The first option goes to the constructor here, so it is not also applied as prefix and
         // suffix.
         return std::make_shared<LogDatePatternConverter>(option(o, 0));
     }},
    {'h', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         return std::make_shared<LogHighlightPatternConverter>(option(o, 0));
     }},
    {'i', [](const Options&) -> std::shared_ptr<LogPatternConverter> {
         // Options given for this character have no effect.
         return std::make_shared<LogDomainPatternConverter>();
     }},
    {'m', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         return decorated(std::make_shared<LogMessagePatternConverter>(), o);
     }},
    {'p', [](const Options& o) -> std::shared_ptr<LogPatternConverter> {
         // As with 'c', the second option configures the converter and the first one decorates it.
         auto converter = o.size() >= 2 ? std::make_shared<LogLevelPatternConverter>(o[1])
                                        : std::make_shared<LogLevelPatternConverter>();
         return decorated(std::move(converter), o);
     }},
    {'r', [](const Options&) -> std::shared_ptr<LogPatternConverter> {
         return std::make_shared<LogRelativeTimePatternConverter>();
     }},
    {'t', [](const Options&) -> std::shared_ptr<LogPatternConverter> {
         return std::make_shared<LogThreadPatternConverter>();
     }},
};
}  // namespace

std::shared_ptr<const LogPatternConverter> createConverter(char character, const Options& options)
{
    for (const ConverterKind& kind : kConverterKinds) {
        if (kind.character == character) {
            // Each call builds a fresh object, and its options are applied before it is handed out
            // as const.
            return kind.build(options);
        }
    }
    // An unknown character gives null, which the caller must check before using the result.
    return nullptr;
}

}  // namespace zel::common::logging
