/*
 * Runs a scripted peer on a pseudo-terminal, with one thread that waits for opens of the port, for
 * bytes and for delayed moves. An open or a completed frame draws one move from the script into
 * the queue, and moves that are due are carried out as writes or as the end of the line. Line,
 * queue and flags have no lock: they are set up before the thread starts and touched from outside
 * only after it has ended.
 */
#include "hostile/HostileSerialModule.h"

#include "seriallink/SerialBootloader.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace quelvar::hostile {

bool HostileSerialModule::Start(std::string& error) {
    if (!m_line.Open(error))
        return false;
    // Without a watch on the opens the module could not answer them.
    if (m_line.OpenWatch() < 0) {
        error = "no watch on the pseudo-terminal's opens";
        m_line.Close();
        return false;
    }
    std::error_code failure;
    // A link left at this path would make create_symlink fail. The result of the removal is not
    // looked at, since the next call overwrites it.
    std::filesystem::remove(m_linkPath, failure);
    std::filesystem::create_symlink(m_line.SlavePath(), m_linkPath, failure);
    if (failure) {
        error = "cannot link " + m_linkPath.string() + ": " + failure.message();
        m_line.Close();
        return false;
    }
    m_portOpen = false;
    m_inFrame = false;
    return m_thread.Prepare(error) && m_thread.Start([this] { Serve(); }, error);
}

void HostileSerialModule::Stop() {
    // The thread must end first, because Vanish changes the line and queue it works on.
    m_thread.Stop();
    Vanish();
}

void HostileSerialModule::Serve() {
    while (true) {
        // While nobody has the port open the master only reports the hang-up; the next
        // open is what wakes the module then.
        pollfd fds[3] = {{static_cast<int>(m_thread.Wake().Handle()), POLLIN, 0},
                         {m_line.OpenWatch(), POLLIN, 0},
                         {m_portOpen ? m_line.Master() : -1, POLLIN, 0}};
        if (::poll(fds, 3, m_queue.PollTimeoutMs()) < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;
        // Opens first: the frame that follows an open is written after it.
        if (fds[1].revents != 0)
            TakeOpens();
        // Any event counts, a hang-up too: the failing read then clears m_portOpen, and poll skips
        // the master instead of waking at once again and again.
        if (fds[2].revents != 0)
            ReadLine();
        while (const std::optional<Move> due = m_queue.TakeDue())
            Carry(*due);
    }
}

void HostileSerialModule::TakeOpens() {
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    while (m_line.IsOpen() && (length = ::read(m_line.OpenWatch(), events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < length && m_line.IsOpen();) {
            inotify_event event{};
            std::copy_n(events + at, sizeof event, reinterpret_cast<char*>(&event));
            // Events vary in length: with a 16-byte header and len 16, the next one starts 32
            // bytes on.
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_OPEN) == 0)
                continue;
            m_portOpen = true;
            m_queue.Add(m_script.Next());
            // Carried before the next event is looked at, since a move may close the line and so
            // end both loops.
            while (const std::optional<Move> due = m_queue.TakeDue())
                Carry(*due);
        }
    }
}

void HostileSerialModule::ReadLine() {
    char bytes[256];
    while (m_line.IsOpen()) {
        const ssize_t count = ::read(m_line.Master(), bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return;
        if (count <= 0) {
            m_portOpen = false; // EIO: nobody has the port open now
            return;
        }
        for (ssize_t i = 0; i < count && m_line.IsOpen(); ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[i]);
            // A second start byte merely restarts the frame, so start, start, end draws one move.
            // The flag outlives the read, so a frame may arrive in pieces.
            if (byte == kFrameStart) {
                m_inFrame = true;
            } else if (byte == kFrameEnd && m_inFrame) {
                m_inFrame = false;
                m_queue.Add(m_script.Next());
                while (const std::optional<Move> due = m_queue.TakeDue())
                    Carry(*due);
            }
        }
    }
}

void HostileSerialModule::Carry(const Move& move) {
    if (move.vanish) {
        Vanish();
        return;
    }
    if (!m_line.IsOpen())
        return;
    // What the line cannot take at once is lost, as on a line without flow control.
    std::size_t written = 0;
    while (written < move.bytes.size()) {
        const ssize_t count =
            ::write(m_line.Master(), move.bytes.data() + written, move.bytes.size() - written);
        if (count > 0)
            written += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

void HostileSerialModule::Vanish() {
    std::error_code ignored;
    // The link goes before the line closes, while the terminal's number cannot yet be given to
    // another program.
    std::filesystem::remove(m_linkPath, ignored);
    m_line.Close();
    m_queue.Clear();
    m_portOpen = false;
    m_inFrame = false;
}

} // namespace quelvar::hostile
