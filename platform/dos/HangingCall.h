// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <cerrno>
#include <functional>
#include <memory>

// Calls on a file system that another machine or a daemon serves (network
// file systems, FUSE) can block without end when the server stops
// answering. The DOS services make such calls on a thread of their own and
// wait for them in wait turns (WaitTurn.h): the window keeps working, and
// STOP or Ende end the wait. Calls on every other file system run where
// they are made, at no extra cost.

// Whether calls about the host path may block without end: it lies on or
// below the mount point of such a file system.
bool MayHang(const QByteArray& host);

namespace hanging_detail {
// Runs `job` on a thread of its own and waits for it in slices, taking a
// wait turn between them; false (errno EINTR) once a wait turn gives up, or
// (errno EAGAIN) when no thread can be made. The job then finishes on its
// own and frees what it holds.
bool Await(std::function<void()> job);
}

// Runs `call` on a thread of its own when `mayHang`, else here, and hands
// its result and errno back; false when the wait was given up (errno EINTR).
// `call` must hold everything it uses by value or by shared ownership: a
// call left behind outlives its caller.
template <class Result, class Call>
bool CallWithoutFreezing(bool mayHang, Call call, Result& result)
{
    if (!mayHang) {
        result = call();
        return true;
    }
    struct Outcome {
        Result value{};
        int errnum = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    if (!hanging_detail::Await([outcome, call = std::move(call)]() mutable {
            outcome->value = call();
            outcome->errnum = errno;
        }))
        return false;
    result = std::move(outcome->value);
    errno = outcome->errnum;
    return true;
}
