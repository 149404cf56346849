#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar {

// The ordered record texts that an upload sends to the module, header first.
//
// Records cut from the firmware file are kept as views into the file text, so a large
// file is not copied a second time: that text must outlive the list. Records the program
// makes itself (the count records) are owned by the list, and stay where they are when
// the list is moved.
class UploadRecords {
public:
    UploadRecords() = default;
    // Move only: a copy's owned records would still be views into this list's texts.
    UploadRecords(UploadRecords&&) = default;
    UploadRecords& operator=(UploadRecords&&) = default;
    UploadRecords(const UploadRecords&) = delete;
    UploadRecords& operator=(const UploadRecords&) = delete;

    std::size_t GetSize() const { return m_entries.size(); }
    std::string_view operator[](std::size_t index) const { return m_entries[index]; }

    std::span<const std::string_view> Entries() const { return m_entries; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Appends a record that lives in text outside the list.
    void Add(std::string_view textOutsideList) { m_entries.push_back(textOutsideList); }

    // Appends a record of the list's own.
    void AddOwned(std::string text);

    // Inserts a record of the list's own before position `index` (GetSize() appends).
    void InsertOwnedAt(std::size_t index, std::string text);

    void RemoveAt(std::size_t index);

    // Empties the list, keeping its room.
    void Clear();

    // Makes room for `entries` entries in all, so that appending up to that many never
    // moves the list. Only a hint: the list still grows if memory cannot be had at once.
    void Reserve(std::size_t entries);

private:
    std::string_view Keep(std::string text);

    std::vector<std::string_view> m_entries;
    std::deque<std::string> m_ownedTexts; // a deque never moves the texts it holds
};

} // namespace quelvar
