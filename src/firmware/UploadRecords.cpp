#include "firmware/UploadRecords.h"

#include "firmware/HugePages.h"

#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

namespace quelvar {

std::string_view UploadRecords::Keep(std::string text) {
    return m_ownedTexts.emplace_back(std::move(text));
}

void UploadRecords::AddOwned(std::string text) {
    m_entries.push_back(Keep(std::move(text)));
}

void UploadRecords::InsertOwnedAt(std::size_t index, std::string text) {
    const std::string_view kept = Keep(std::move(text));
    m_entries.insert(std::next(m_entries.begin(), static_cast<std::ptrdiff_t>(index)), kept);
}

void UploadRecords::RemoveAt(std::size_t index) {
    m_entries.erase(std::next(m_entries.begin(), static_cast<std::ptrdiff_t>(index)));
}

void UploadRecords::Clear() {
    m_entries.clear();
    m_ownedTexts.clear();
}

void UploadRecords::Reserve(std::size_t entries) {
    if (entries <= m_entries.capacity())
        return;
    try {
        m_entries.reserve(entries);
        // A large file has millions of entries: ask for huge pages before they are filled in.
        PreferHugePages(m_entries.data(), m_entries.capacity() * sizeof(std::string_view));
    } catch (const std::bad_alloc&) {
        // The list grows as it is filled instead.
    } catch (const std::length_error&) {
        // The list grows as it is filled instead.
    }
}

} // namespace quelvar
