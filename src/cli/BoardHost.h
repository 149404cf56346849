#pragma once

#include "cli/ConsoleHostBase.h"
#include "cli/StationBoard.h"

#include <cstddef>
#include <string>

namespace quelvar::cli {

// The upload host of one module on the terminal's board: the run's status and progress go
// to its line; its log lines and messages are not shown (the batch's summary gives the
// outcome, the message and the hint).
class BoardHost final : public ConsoleHostBase {
public:
    BoardHost(UploadTarget target, StationBoard& board, std::size_t row)
        : ConsoleHostBase(std::move(target)), m_board(board), m_row(row) {}

    void LockWindow() override {}
    void UnlockWindow() override { m_board.HideBar(m_row); }
    void SetStepIcon(UploadStep, StepState) override {}
    void SetStatusText(const std::string& text) override { m_board.SetStatus(m_row, text); }
    void StartBusyProgress() override { m_board.StartBusy(m_row); }
    void StopBusyProgress() override { m_board.HideBar(m_row); }
    void SetProgressRange(std::size_t maximum) override { m_board.SetRange(m_row, maximum); }
    void SetProgressPos(std::size_t position) override { m_board.SetPos(m_row, position); }

private:
    void OnLogLine(const std::string&, std::size_t) override {}
    void OnEndLine() override {}
    void PrintMessage(const std::string&, const std::string&, MessageKind) override {}

    StationBoard& m_board;
    std::size_t m_row;
};

} // namespace quelvar::cli
