// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/FailureReport.h"

namespace {
// Set once at start-up; called on the thread of the DOS services' calls.
FailureReportHandler& Handler()
{
    static FailureReportHandler handler;
    return handler;
}
}

void SetFailureReportHandler(FailureReportHandler handler)
{
    Handler() = std::move(handler);
}

void ReportFailure(int errnum)
{
    if (const FailureReportHandler& handler = Handler())
        handler(errnum);
}
