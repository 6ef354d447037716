// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/rtl/Exception.h"

// The German text of an operating-system error code of a failed change of
// drive or directory.
QString IoErrorText(int code);

// A failed file-system operation, with its operating-system error code.
class EInOutError : public Exception {
public:
    explicit EInOutError(int code) : Exception(IoErrorText(code)), ErrorCode(code) {}
    int ErrorCode;
};

// The DOS error code for a host errno of a failed path operation: the one
// map from errno to that code table.
int DosErrorOfErrno(int errnum);
