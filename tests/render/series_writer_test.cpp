// The series writer's own promises, with a drawing of its own in place of the renderer's: fills
// reach the drawing one at a time and in the series' order whatever the jobs, and a drawing that
// fails ends the series after the pictures before it, naming the one that failed.

#include "render_fixture.h"
#include "series_writer.h"

#include <atomic>
#include <new>

namespace {

// Each fill carries its picture's number in its first bytes; the drawing records the order it
// sees them in, whether two drawings ever overlap, and fails at one picture as memory running out
// would.
class RecordingDraw {
public:
    explicit RecordingDraw(int failAt) : m_failAt(failAt) {}

    void operator()(Screen &screen, const SampleBuffer &fill)
    {
        if (m_drawing.exchange(true))
            m_overlapped = true;
        const int number = fill[0] | fill[1] << 8;
        m_order.push_back(number);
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
        m_drawing = false;
        if (fail)
            throw std::bad_alloc();
    }

    std::vector<int> order() const { return m_order; }
    bool overlapped() const { return m_overlapped; }

private:
    const int m_failAt;
    std::atomic<bool> m_drawing{false};
    std::atomic<bool> m_overlapped{false};
    std::vector<int> m_order; // guarded by the writer's turns, as the renderer's state is
};

class SeriesWriterTest : public RenderTest {};

} // namespace

TEST_F(SeriesWriterTest, fillsAreDrawnInTurnAndAFailedDrawingEndsTheSeriesAfterThePicturesBeforeIt)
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
                                    [&](Screen &s, const SampleBuffer &fill) { draw(s, fill); });
                auto fill = std::make_unique<SampleBuffer>();
                for (int number = 0; number < Pictures; ++number) {
                    (*fill)[0] = std::uint8_t(number);
                    (*fill)[1] = std::uint8_t(number >> 8);
                    if (!writer.add(name(number), fill))
                        break;
                }
                try {
                    writer.finish([] {});
                } catch (const RenderError &error) {
                    failure = error.what();
                }
            }

            const std::vector<int> order = draw.order();
            for (std::size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(order[i], int(i)) << "the fills in the series' order";
            EXPECT_FALSE(draw.overlapped());
            const int written = failAt < 0 ? Pictures : failAt;
            if (failAt < 0) {
                EXPECT_FALSE(failure);
                EXPECT_EQ(int(order.size()), Pictures);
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
