#pragma once

#include "inputchecks.h"
#include "dialogs.h"
#include "recordingboxes.h"
#include "recordingdialogs.h"
#include "scanreport.h"
#include "widgets.h"
#include "windowtest.h"

#include <QCheckBox>
#include <QRadioButton>

#include <QComboBox>
#include <QCoreApplication>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace qndt::test {

// What reached the screen while a window talked: every paint of the window
// and of the watched labels, with the label's background then and the number
// of frames written before it.
class PaintLog final : public QObject {
public:
    struct Paint {
        QObject* widget;
        QColor back;
        std::size_t framesBefore;
    };

    PaintLog(const sim::SimLink& link, QWidget* window, const std::vector<QNLabel*>& labels) : link_(link)
    {
        window->installEventFilter(this);
        for (QNLabel* l : labels)
            l->installEventFilter(this);
    }

    std::vector<Paint> paints;

    // Painted with this background when exactly frames had been written.
    bool painted(QObject* widget, std::size_t frames, const QColor& back = QColor()) const
    {
        for (const Paint& p : paints)
            if (p.widget == widget && p.framesBefore == frames && (!back.isValid() || p.back == back))
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto* label = qobject_cast<QNLabel*>(watched);
            paints.push_back({watched, label ? label->backColor() : QColor(), link_.writeLog.size()});
        }
        return false;
    }

private:
    const sim::SimLink& link_;
};

// A scan window on a simulated installation, driven as a technician would:
// opened, its timer ticked, its lists chosen from.
template <class W>
struct ScanWindowTest : WindowTest<W> {
    // Every box and file dialog is answered here, never shown.
    RecordingBoxes boxes;
    RecordingDialogs files;
    Dialogs dialogs {boxes, files};

    // The window goes before the dialogs it was handed.
    ~ScanWindowTest() override { this->w.reset(); }

    // Opens the window as the main window would: shown, exposed and drawn by
    // the window system, then activated.
    void open()
    {
        this->w = std::make_unique<W>(this->rig.mod, dialogs);
        show();
    }
    void show()
    {
        this->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(this->w.get()));
        QCoreApplication::processEvents();
    }
    void choose(QComboBox* picker, int index)
    {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    // Opens the window while watching the address labels that discovery
    // probes (probedOf lists them in probing order): the window is drawn whole
    // before the first frame goes out, and each label is drawn cyan before its
    // probe.
    template <class Labels>
    void expectDrawnBeforeEveryProbe(Labels probedOf)
    {
        this->w = std::make_unique<W>(this->rig.mod, dialogs);
        const std::vector<QNLabel*> probed = probedOf(*this->w);
        PaintLog log(this->rig.link, this->w.get(), probed);
        show();
        ASSERT_EQ(this->rig.link.writeLog.size(), probed.size());
        EXPECT_TRUE(log.painted(this->w.get(), 0)) << "the window is drawn before the first probe";
        std::vector<std::string> unseen;
        for (std::size_t k = 0; k < probed.size(); ++k)
            if (!log.painted(probed[k], k, colours::Cyan))
                unseen.push_back(probed[k]->objectName().toStdString());
        EXPECT_TRUE(unseen.empty()) << unseen.size() << " probes not drawn cyan, the first " << unseen.front();
    }

    // A double-click is one click on every button, box, option and label:
    // stopped (Start last: rescan runs one discovery of `probes` frames, the
    // report's and the installation record's dialogs open once each, then afterStopped looks at the window), and
    // running in a new window with its views set up by onView (the options
    // last, as they change what is on view; each pilot box toggles once).
    template <class AfterStopped, class OnView>
    void expectDoubleClicksActOnce(std::size_t probes, AfterStopped afterStopped, OnView onView)
    {
        // No answers: the report is not saved.
        this->w = std::make_unique<W>(this->rig.mod, dialogs);
        show();
        const std::size_t m = this->mark();
        expectOneClickPerDoubleClick(clickables(this->w.get(), {this->w->cmdStop}));
        EXPECT_EQ(this->since(m).size(), probes);
        // The report, and the installation record saved and compared: each dialog once.
        EXPECT_EQ(files.captions.size(), 3);
        EXPECT_EQ(files.captions.count("Save Report"), 1);
        afterStopped();
        expectOneClickPerDoubleClick({this->w->cmdStop});
        EXPECT_TRUE(this->w->Scanning);

        open();
        onView();
        std::vector<QWidget*> running = clickables(this->w.get(), {this->w->cmdStop});
        std::stable_partition(running.begin(), running.end(),
                              [](QWidget* c) { return !qobject_cast<QRadioButton*>(c); });
        expectOneClickPerDoubleClick(running);
        EXPECT_TRUE(this->w->Scanning);
        for (QCheckBox* c : this->w->chkOnPilot)
            EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    }
};

} // namespace qndt::test
