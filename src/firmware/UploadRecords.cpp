#include "firmware/UploadRecords.h"

#include <iterator>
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

} // namespace quelvar
