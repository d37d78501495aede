// After its construction and the FFT's preparation the analysis allocates nothing: not in a
// tick that computes spectra and paints sonogram columns, not in a reset after a gap or a
// backlog, not in a menu choice that keeps the FFT. The counting allocator replaces malloc,
// so sanitizer builds leave this file out.
#include "AnalysisFixture.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (AnalysisAllocation, TicksResetsAndChoicesAllocateNothingOnceTheFftIsPrepared)
{
    for (const int view :
         { Ui::BelmorAnalysis::scopeView, Ui::BelmorAnalysis::spectrumView, Ui::BelmorAnalysis::sonogramView })
    {
        SCOPED_TRACE (view);
        AnalysisFixture f;
        f.show (view);
        f.play (4800, sineAt (1000.0), sineAt (2000.0));
        const auto output = sineAt (1000.0), debug = sineAt (2000.0);

        TestSupport::resetAllocationCount();
        const auto counted = [&f] {
            TestSupport::CountedAllocations scope;
            f.tick();
        };

        for (int i = 0; i < 12; ++i)
        {
            f.writer.write (800, output, debug);
            counted();
        }
        f.writer.position += 10; // a gap
        f.writer.write (3000, output, debug);
        counted();
        f.writer.write (9000, output); // a backlog, without debug
        counted();
        {
            TestSupport::CountedAllocations scope;
            f.analysis.choose (view, 3);
            f.analysis.choose (view, 2);
            f.analysis.choose (view, 2);
            f.analysis.wheel (view, true);
        }
        f.show (-1);
        counted();
        f.show (view);
        f.writer.write (4800, output);
        counted();

        EXPECT_EQ (TestSupport::countedAllocations(), 0);
        EXPECT_EQ (f.analysis.getSpectraComputed() > 0, view != Ui::BelmorAnalysis::scopeView);
    }
}
