// The keyword match of the retry actions: a row exactly when the whole text is one of the action's
// keywords, byte for byte, in code pages 1252 and 932.
#include "fuzz_common.h"

#include "services/retry_dialogs.h"

#include <cstring>
#include <memory>

namespace
{
const char* const kKVConnectKeywords[] = {"START_SERVICE", "STOP_SERVICE"};
const char* const kTavikKeywords[] = {"CREATE_DIRS", "COPY_FILES", "START_SERVICE", "STOP_SERVICE"};

template <size_t N> int Expected(const char* const (&keywords)[N], const std::string& data)
{
    for (size_t i = 0; i < N; ++i)
        if (data == keywords[i]) return static_cast<int>(i);
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::textMachine(in.byte());
    std::string text = in.text();
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    fuzz::require(velmora::FindRetryKeyword(velmora::RetryActionKind::KVConnect, exact.get()) ==
                      Expected(kKVConnectKeywords, text),
                  "the KV-Connect row is the keyword's");
    fuzz::require(velmora::FindRetryKeyword(velmora::RetryActionKind::Tavik, exact.get()) ==
                      Expected(kTavikKeywords, text),
                  "the product's row is the keyword's");
    return 0;
}
