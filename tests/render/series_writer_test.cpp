// The series writer's own promises, with a drawing of its own in place of the renderer's: each fill
// reaches the drawing once, with the trace memory it was handed over with, whatever the jobs; the
// pictures are written in the series' order, and a drawing that fails ends the series after the
// pictures before it, naming the one that failed.

#include "render_fixture.h"
#include "series_writer.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// The trace memory picture `number` is handed over with: its own for each picture.
TraceMemory memoryOf(int number)
{
    return {{number, -number}, {2 * number, 3 * number}};
}

// Each fill carries its picture's number in its first bytes; the drawing records the pictures it
// sees and whether each came with its own trace memory, and fails at one picture as memory running
// out would.
class RecordingDraw {
public:
    explicit RecordingDraw(int failAt) : m_failAt(failAt) {}

    void operator()(Screen &screen, const SampleBuffer &fill, const TraceMemory &from)
    {
        const int number = fill[0] | fill[1] << 8;
        {
            const std::lock_guard lock(m_mutex);
            m_drawn.push_back(number);
            if (from != memoryOf(number))
                m_strayMemory = true;
        }
        const bool fail = number == m_failAt;
        if (!fail) {
            // A picture of its own, so that the files tell the pictures apart.
            screen.setBrushColor(ScreenColor::Black);
            screen.setPenColor(ScreenColor::Gray);
            screen.drawRectangle(0, 0, screen.width(), screen.height());
            screen.setPenColor(ScreenColor::Lime);
            screen.moveTo(0, number);
            screen.lineTo(screen.width(), number);
        }
        if (fail)
            throw std::bad_alloc();
    }

    // The pictures drawn, in their numbers' order.
    std::vector<int> drawn() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<int> sorted = m_drawn;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    bool strayMemory() const { return m_strayMemory; }

private:
    const int m_failAt;
    mutable std::mutex m_mutex;
    std::vector<int> m_drawn;
    bool m_strayMemory = false;
};

class SeriesWriterTest : public RenderTest {};

} // namespace

TEST_F(SeriesWriterTest, eachFillIsDrawnFromItsMemoryAndAFailedDrawingEndsTheSeriesAfterThePicturesBeforeIt)
{
    constexpr int Pictures = 9;
    for (const int jobs : {1, 2, 5}) {
        for (const int failAt : {0, 3, Pictures - 1, -1}) {
            SCOPED_TRACE(testing::Message() << jobs << " jobs, failing at " << failAt);
            const QString folder = path(QStringLiteral("j%1-f%2").arg(jobs).arg(failAt));
            ASSERT_TRUE(QDir().mkpath(folder));
            const auto name = [&](int number) { return folder + QStringLiteral("/p%1.gif").arg(number); };

            Screen screen;
            RecordingDraw draw(failAt);
            std::optional<std::string> failure;
            {
                SeriesWriter writer(PictureFormat::Gif, jobs, screen,
                                    [&](Screen &s, const SampleBuffer &fill, const TraceMemory &from) {
                                        draw(s, fill, from);
                                    });
                auto fill = std::make_unique<SampleBuffer>();
                for (int number = 0; number < Pictures; ++number) {
                    (*fill)[0] = std::uint8_t(number);
                    (*fill)[1] = std::uint8_t(number >> 8);
                    if (!writer.add(name(number), fill, memoryOf(number)))
                        break;
                }
                try {
                    writer.finish([] {});
                } catch (const RenderError &error) {
                    failure = error.what();
                }
            }

            const std::vector<int> drawn = draw.drawn();
            EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end()) << "a fill drawn twice";
            const int written = failAt < 0 ? Pictures : failAt;
            for (int number = 0; number <= std::min(written, Pictures - 1); ++number)
                EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), number)) << number << " not drawn";
            EXPECT_FALSE(draw.strayMemory()) << "a fill drawn from another picture's memory";
            if (failAt < 0) {
                EXPECT_FALSE(failure);
            } else {
                ASSERT_TRUE(failure);
                EXPECT_EQ(*failure,
                          "cannot draw '" + name(failAt).toStdString() + "': Cannot allocate memory");
            }
            const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            EXPECT_EQ(present.size(), written) << present.join(u' ').toStdString();
            for (int number = 0; number < written; ++number) {
                const QImage picture(name(number));
                ASSERT_FALSE(picture.isNull()) << number;
                EXPECT_EQ(picture.pixel(10, number), ScreenColor::Lime) << number;
            }
        }
    }
}
