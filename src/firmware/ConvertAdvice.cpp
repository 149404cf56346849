#include "firmware/ConvertAdvice.h"

namespace quelvar {

namespace {

// The path as a word of a command line.
std::string CommandWord(std::string_view path) {
    constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789_-+.,/\\:@%=";
    if (!path.empty() && path.find_first_not_of(kPlain) == std::string_view::npos)
        return std::string(path);
    // Built by appending: g++ 12 at -O3 takes "\"" + std::string(...) for an overlapping
    // copy and warns.
    std::string word;
    word.reserve(path.size() + 2);
    word += '"';
    word += path;
    word += '"';
    return word;
}

} // namespace

std::string ThirtyTwoBitFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // A dot that starts the name (".S19") is the name, not its extension.
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart)
        dot = path.size();
    return std::string(path.substr(0, dot)) + "32" + std::string(path.substr(dot));
}

std::string ConvertCommandAdvice(std::string_view path) {
    return "quelvar-cli convert " + CommandWord(path) + " -o " +
           CommandWord(ThirtyTwoBitFileName(path)) + " writes a file of 32-bit records";
}

} // namespace quelvar
