// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

// A failure that the DOS services cannot pass up as a result code without
// hiding it: the system has run out of what a walk needs (descriptors), so
// a directory that exists cannot be listed. The application shows it in its
// standard error box with the I/O error's text, and the call goes on as
// failed.
using FailureReportHandler = std::function<void(int errnum)>;

// The application's report; an empty handler: failures are not shown.
void SetFailureReportHandler(FailureReportHandler handler);

// Shows the failure of a host call with this errno.
void ReportFailure(int errnum);
