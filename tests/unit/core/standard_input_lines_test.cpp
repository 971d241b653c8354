#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>

#include "platform/standard_input_lines.h"

namespace {

// The lines a reader reports for `input` arriving on standard input, through a pipe.
QStringList linesFor(const QByteArray& input) {
    const int saved = ::dup(STDIN_FILENO);
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    // Far below a pipe's buffer: written whole before the reader starts.
    EXPECT_EQ(::write(fds[1], input.constData(), static_cast<size_t>(input.size())), input.size());
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);

    QStringList lines;
    bool ended = false;
    StandardInputLines reader;
    QObject::connect(&reader, &StandardInputLines::lineReceived,
                     [&lines](const QString& line) { lines.append(line); });
    QObject::connect(&reader, &StandardInputLines::ended, [&ended] { ended = true; });
    reader.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return lines;
}

}  // namespace

TEST(StandardInputLines, SplitsCutsAndDrops) {
    const qsizetype limit = StandardInputLines::lineLimit;
    const QString full(limit, QLatin1Char('x'));
    const struct {
        const char* name;
        QByteArray input;
        QStringList lines;
    } cases[] = {
        {"line breaks, a CR before one, a last line without one",
         "pin a\r\nauto\nquit",
         {"pin a", "auto", "quit"}},
        {"a line of exactly the limit", QByteArray(limit, 'x') + "\nquit\n", {full, "quit"}},
        // Input without line breaks (/dev/zero) must not be gathered without end.
        {"a line over the limit: cut, its rest dropped",
         QByteArray(limit * 3 + 5, 'x') + "\nquit\n",
         {full, "quit"}},
        {"an endless line up to the end", QByteArray(limit * 3, 'x'), {full}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesFor(c.input), c.lines) << c.name;
    }
}
