// Property-list reader: XML, binary and text forms from arbitrary bytes.
#include "PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto value = kovela::readPropertyList(bytes, &error);
    // Exactly one of value and error.
    if (value.has_value() == !error.isEmpty())
        __builtin_trap();
    return 0;
}
