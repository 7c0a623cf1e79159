// libFuzzer target for the connection-string parser: any text either parses or is refused
// with db::Error, and masking a parsed string hides its password.

#include "db/ConnectionString.h"
#include "db/Error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    db::maskPasswords(text);
    try {
        const db::ConnectionString cs = db::ConnectionString::parse(text);
        cs.toOdbc(QStringLiteral("FreeTDS"));
        if (!cs.password().isEmpty()) {
            const db::ConnectionString masked = db::ConnectionString::parse(cs.masked());
            if (masked.password() != QLatin1String("***"))
                std::abort();
        }
    } catch (const db::Error&) {
    }
    return 0;
}
