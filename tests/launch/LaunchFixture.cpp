// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchFixture.h"

using namespace launchtest;

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Bytes outside ASCII and control characters are shown as codes, so "caf\xe9" prints as caf%E9. A
// literal % stays as it is.
void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toPercentEncoding("/ :$()'`;|&<>*?[]%=-.,").toStdString() << '"';
}

namespace {

class LaunchWorldEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString problem = PrepareWorld();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
};

// Registered before main runs; googletest owns and deletes the object.
const auto* const world = ::testing::AddGlobalTestEnvironment(new LaunchWorldEnvironment);

} // namespace
