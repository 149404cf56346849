/*
 * Holds the failure texts that the network and serial links share, as constant row arrays grouped
 * by step. A link builds the erase, sending and flashing tables of its LinkFailureTables from
 * these pieces, with its own rows in between and the catch-all piece at the end. Within a piece,
 * rows for one record type stand before the kAnyType row of the same reply, so a search from the
 * top meets the specific text first. Keep that order when adding rows.
 */
#pragma once

#include "link/FailureTable.h"

namespace quelvar {

// The failure tables of one link: one for each step that waits on the module.
struct LinkFailureTables {
    // None of the arrays below is worded for this step, so its rows come from the link itself.
    FailureTable link; // the link test, or the wait for the bootloader hook
    FailureTable erase;
    FailureTable sending;
    FailureTable flashing;
};

// Rows that both links' tables hold, written once; each link puts its own rows between
// them. Columns: reply, record type, status text, reason line, box text, caption, order.

inline constexpr FailureRow kEraseFirstRows[] = {
    {REPLY_NONE, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> No response from module",
     "No response from module during flash buffer erase", "Flash buffer erase error"},
    {REPLY_BAD_FORMAT, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> Record #0 ({header}) has bad format",
     "Record #0 ({header}) has bad format", "Flash buffer erase error"},
    {REPLY_ERASE_FAILED, kAnyType, "Flash buffer erase error...",
     "Flash buffer erase -> Can not erase flash buffer", "Can not erase flash buffer",
     "Flash buffer erase error"},
};
// Kept apart from the first rows so that a link can still put rows in front of it, for instance
// for REPLY_BUSY, which has no shared erase row.
inline constexpr FailureRow kEraseCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Flash buffer erase error...", "Flash buffer erase -> Unknow error",
     "Unknown error during flash buffer erase", "Unknown error"},
};

// A failed write reads differently by record type: '3' names the record by number and text, '7'
// speaks of the ready flag, and other types get the general text. For the '3' row, a failure of
// the fifth record after the header fills {number} with 5, since the header is #0.
inline constexpr FailureRow kSendingFirstRows[] = {
    {REPLY_NONE, kAnyType, "Firmware sending error...",
     "Firmware sending -> No response from module",
     "No response from module during firmware sending", "Firmware sending error"},
    {REPLY_BAD_FORMAT, kAnyType, "Firmware sending error...", "{detail}",
     "Record #{number} ({record}) has bad format", "Firmware sending error"},
    {REPLY_WRITE_FAILED, '3', "Firmware sending error...", "Firmware sending -> {detail}",
     "Can not write record #{number} ({record}) into flash buffer", "Firmware sending error",
     kBoxFirst},
    {REPLY_WRITE_FAILED, '7', "Firmware sending error...",
     "Firmware sending -> Can not write Firmware ready flag into flash buffer",
     "Can not write Firmware ready flag into flash buffer", "Firmware sending error", kBoxFirst},
    {REPLY_WRITE_FAILED, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
};
// Here the record type decides what the refusal means. REPLY_BAD_ADDRESS on '3' is data that does
// not fit, on '7' a start address that does not suit. REPLY_BAD_COUNT on '5' is a count mismatch,
// on '7' an end record that came before the count record.
inline constexpr FailureRow kAddressAndCountRefusals[] = {
    {REPLY_BAD_ADDRESS, '3', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) does not fit into flash buffer", "Firmware sending error",
     kBoxFirst},
    {REPLY_BAD_ADDRESS, '7', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) is not compatible with firmware start address",
     "Firmware sending error", kBoxFirst},
    {REPLY_BAD_ADDRESS, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
    {REPLY_BAD_COUNT, '5', "Firmware sending error...", "Firmware sending -> {detail}",
     "Record #{number} ({record}) does not correspond to number of received records",
     "Firmware sending error", kBoxFirst},
    {REPLY_BAD_COUNT, '7', "Firmware sending error...",
     "Firmware sending -> S7 record sended before S5 record has been sent",
     "S7 record sended before S5 record has been sent", "Firmware sending error", kBoxFirst},
    {REPLY_BAD_COUNT, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error", kBoxFirst},
};
// Unlike the general rows above, this one leaves out kBoxFirst and so keeps the default order.
inline constexpr FailureRow kSendingCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Firmware sending error...", "Firmware sending -> Unknow error",
     "Unknow error during firmware sending", "Unknow error"},
};

// REPLY_NAK has a row of its own in this step alone: a refusal without a known reason letter is
// reported as firmware not flashed, while a code such as REPLY_WRITE_FAILED is left to the
// catch-all.
inline constexpr FailureRow kFlashingFirstRows[] = {
    {REPLY_NONE, kAnyType, "Firmware flashing error...",
     "Firmware flashing -> No response from module",
     "No response from module during firmware flashing", "Firmware flashing error"},
    {REPLY_NAK, kAnyType, "Firmware flashing error...",
     "Firmware flashing -> Firmware has not been flashed", "Firmware has not been flashed",
     "Firmware flashing error"},
};
inline constexpr FailureRow kFlashingCatchAll[] = {
    {kAnyOtherReply, kAnyType, "Firmware flashing error...", "Firmware flashing -> Unknown error",
     "Unknown error during firmware flashing", "Unknown error"},
};

} // namespace quelvar
