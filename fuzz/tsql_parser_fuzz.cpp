// libFuzzer target for the T-SQL lexer and parser: any input either parses or raises the
// engine's Error; anything else (a crash, a sanitizer report, another exception) is a bug.
#include "Parser.h"

#include "tsql/Session.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tsql::Batch batch = tsql::parseBatch(text);
        (void)batch;
    } catch (const tsql::Error&) {
    }
    try {
        tsql::Batch batch = tsql::parseBatchWithSlots(text);
        (void)batch;
    } catch (const tsql::Error&) {
    }
    try {
        tsql::StatementPtr definition = tsql::parseDefinition(text);
        (void)definition;
    } catch (const tsql::Error&) {
    }
    return 0;
}
