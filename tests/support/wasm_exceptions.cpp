// The C++ exception runtime for the in-process tests under WebAssembly,
// which Debian's wasm32 libc++abi lacks: enough to throw any object and
// catch it by its exact type or with catch (...), as the tests do. Built
// with -fwasm-exceptions, like the test files that throw and catch.
//
// The compiler's landing pads give the runtime the thrown pointer, store
// their index and their function's exception table in
// __wasm_lpad_context, call _Unwind_CallPersonality, and pick the catch
// clause whose type index the personality leaves in the context's
// selector (0: none here; the exception goes on to the next frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

struct Thrown {
    const std::type_info* type;
    // WebAssembly's C++ ABI has destructors return `this`.
    void* (*destroy)(void*);
    int handlers;
    Thrown* nextCaught;
};

// The object follows its record, aligned as malloc aligns.
constexpr std::size_t RECORD_SIZE =
    (sizeof(Thrown) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

Thrown* recordOf(void* object) {
    return reinterpret_cast<Thrown*>(static_cast<char*>(object) - RECORD_SIZE);
}

void* objectOf(Thrown* record) {
    return reinterpret_cast<char*>(record) + RECORD_SIZE;
}

// The exceptions being handled, innermost first.
Thrown* caught = nullptr;

// Reads one LEB128 number's bits; `shift` ends past its last bit and
// `last` holds its last byte, which says the sign of a signed one.
std::uintptr_t readBits(const std::uint8_t** cursor, unsigned* shift, std::uint8_t* last) {
    std::uintptr_t value = 0;
    *shift = 0;
    do {
        *last = *(*cursor)++;
        value |= static_cast<std::uintptr_t>(*last & 0x7fU) << *shift;
        *shift += 7;
    } while ((*last & 0x80U) != 0);
    return value;
}

std::uintptr_t readUnsigned(const std::uint8_t** cursor) {
    unsigned shift = 0;
    std::uint8_t last = 0;
    return readBits(cursor, &shift, &last);
}

std::intptr_t readSigned(const std::uint8_t** cursor) {
    unsigned shift = 0;
    std::uint8_t last = 0;
    std::uintptr_t value = readBits(cursor, &shift, &last);
    if (shift < 8 * sizeof value && (last & 0x40U) != 0)
        value |= ~std::uintptr_t{0} << shift;
    return static_cast<std::intptr_t>(value);
}

constexpr std::uint8_t ENCODING_OMITTED = 0xff;

// The type of catch clause `index` in an exception table whose types end at
// `types`: 4-byte addresses, counted back from the end; null for catch (...).
const std::type_info* catchType(const std::uint8_t* types, std::intptr_t index) {
    const std::type_info* type = nullptr;
    std::memcpy(&type, types - 4 * index, sizeof type);
    return type;
}

// The type index of the first clause of landing pad `pad` that catches
// `thrown`, or 0.
std::uintptr_t selectClause(const std::uint8_t* table, std::uintptr_t pad, const std::type_info* thrown) {
    const std::uint8_t* cursor = table;
    if (*cursor++ != ENCODING_OMITTED)
        (void)readUnsigned(&cursor);  // the landing pads' base, unused here
    const std::uint8_t typeEncoding = *cursor++;
    const std::uint8_t* types = nullptr;
    if (typeEncoding != ENCODING_OMITTED) {
        const std::uintptr_t offset = readUnsigned(&cursor);
        types = cursor + offset;
    }
    ++cursor;  // the call sites' encoding: ULEB128
    const std::uintptr_t sitesLength = readUnsigned(&cursor);
    const std::uint8_t* actions = cursor + sitesLength;
    // One entry a landing pad, in index order: the pad, then its first
    // action plus one (0 for none).
    std::uintptr_t action = 0;
    for (std::uintptr_t entry = 0; entry <= pad; ++entry) {
        (void)readUnsigned(&cursor);
        action = readUnsigned(&cursor);
    }
    if (action == 0 || types == nullptr)
        return 0;
    const std::uint8_t* record = actions + (action - 1);
    for (;;) {
        const std::intptr_t index = readSigned(&record);
        if (index > 0) {
            const std::type_info* type = catchType(types, index);
            if (type == nullptr || *type == *thrown)
                return static_cast<std::uintptr_t>(index);
        }
        const std::uint8_t* next = record;
        const std::intptr_t offset = readSigned(&next);
        if (offset == 0)
            return 0;
        record += offset;
    }
}

}  // namespace

extern "C" {

struct LandingPadContext {
    std::uintptr_t lpadIndex;
    const std::uint8_t* lsda;
    std::uintptr_t selector;
};
LandingPadContext __wasm_lpad_context;

int _Unwind_CallPersonality(void* exception) {
    Thrown* record = static_cast<Thrown*>(exception);
    __wasm_lpad_context.selector =
        __wasm_lpad_context.lsda == nullptr
            ? 0
            : selectClause(__wasm_lpad_context.lsda, __wasm_lpad_context.lpadIndex, record->type);
    return 0;
}

int __gxx_wasm_personality_v0() {
    return 0;
}

void* __cxa_allocate_exception(std::size_t size) noexcept {
    void* block = std::malloc(RECORD_SIZE + size);
    if (block == nullptr)
        std::abort();
    std::memset(block, 0, RECORD_SIZE);
    return static_cast<char*>(block) + RECORD_SIZE;
}

void __cxa_free_exception(void* object) noexcept {
    std::free(recordOf(object));
}

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void* (*destroy)(void*)) {
    Thrown* record = recordOf(object);
    record->type = type;
    record->destroy = destroy;
    __builtin_wasm_throw(0, record);
}

void* __cxa_get_exception_ptr(void* exception) noexcept {
    return objectOf(static_cast<Thrown*>(exception));
}

void* __cxa_begin_catch(void* exception) noexcept {
    // A rethrown exception counts its handlers as a negative number until
    // the handler that rethrew it has ended.
    Thrown* record = static_cast<Thrown*>(exception);
    const int handlers = record->handlers < 0 ? -record->handlers : record->handlers;
    record->handlers = handlers + 1;
    if (caught != record) {
        record->nextCaught = caught;
        caught = record;
    }
    return objectOf(record);
}

void __cxa_end_catch() {
    Thrown* record = caught;
    if (record == nullptr)
        return;
    if (record->handlers < 0) {
        // Rethrown: the object lives on in the handler that takes it next.
        if (++record->handlers == 0)
            caught = record->nextCaught;
        return;
    }
    if (--record->handlers > 0)
        return;
    caught = record->nextCaught;
    if (record->destroy != nullptr)
        (void)record->destroy(objectOf(record));
    std::free(record);
}

[[noreturn]] void __cxa_rethrow() {
    Thrown* record = caught;
    if (record == nullptr)
        std::terminate();
    record->handlers = -record->handlers;
    __builtin_wasm_throw(0, record);
}

void* __cxa_current_exception_type() {
    return caught == nullptr ? nullptr : const_cast<std::type_info*>(caught->type);
}

}  // extern "C"
