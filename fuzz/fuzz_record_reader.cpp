// The programs' reader of a movie's records on arbitrary bytes, as a failed
// open hands it a stranger's file: every record read, every linked
// reference checked against the rules and described, nothing read outside
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "format/record_reader.h"
#include "format/reference_rules.h"

namespace {

namespace format = flickwright::format;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const format::MovieRecords records = format::ReadMovieRecords(std::span<const uint8_t>(data, size));
    size_t end = 0;
    for (const format::MovieRecord& record : records.records) {
        // Records follow each other, so none starts before the previous one
        // ended.
        if (record.offset < end || record.size == 0) std::abort();
        end = record.offset + record.size;
    }
    for (const format::LinkedReference& reference : format::LinkedReferences(records)) {
        if (const auto fault = format::FaultOf(reference)) format::DescribeFault(*fault, reference, &Quoted);
        format::AmigaNameOf(reference);
    }
    return 0;
}
