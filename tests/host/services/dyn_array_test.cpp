// The growable record array: its growth rule, zero-filled records and the error on allocation failure.
#include "sim_test.h"

#include "services/dyn_array.h"

#include <objsel.h>

namespace
{
using DynArrayTest = SimTest;
using velmora::CDynArray;
using velmora::CDynArrayBase;
using Records = CDynArray<DSOP_SCOPE_INIT_INFO, const DSOP_SCOPE_INIT_INFO&>;

DSOP_SCOPE_INIT_INFO Record(ULONG n)
{
    DSOP_SCOPE_INIT_INFO r = {};
    r.cbSize = 40;
    r.flType = n;
    return r;
}

TEST_F(DynArrayTest, CapacityStartsAt16AndGrowsByAQuarterWithin64And2048)
{
    Records records;
    EXPECT_EQ(0u, records.GetCapacity());
    std::vector<size_t> capacities;
    for (ULONG i = 0; i < 20000; ++i)
    {
        records.Add(Record(i));
        if (capacities.empty() || capacities.back() != records.GetCapacity())
            capacities.push_back(records.GetCapacity());
    }
    // +64 while a quarter is smaller, then a quarter, then +2048 once a quarter passes it.
    const std::vector<size_t> expected = {16,   80,   144,  208,   272,   340,   425,   531,   663,
                                          828,  1035, 1293, 1616,  2020,  2525,  3156,  3945,  4931,
                                          6163, 7703, 9628, 11676, 13724, 15772, 17820, 19868, 21916};
    EXPECT_EQ(expected, capacities);
    ASSERT_EQ(20000u, records.GetSize());
    for (ULONG i = 0; i < 20000; ++i)
        if (records[i].flType != i) FAIL() << "record " << i << " moved wrongly";
}

TEST_F(DynArrayTest, GrowthReachesTheNeededCountAndZeroFillsNewRecords)
{
    Records records;
    records.SetSize(100); // first storage: more than 16 needed
    EXPECT_EQ(100u, records.GetCapacity());
    records.SetSize(101); // a full array of 100 grows by 64
    EXPECT_EQ(164u, records.GetCapacity());
    records.SetSize(1000); // needs more than the growth gives
    EXPECT_EQ(1000u, records.GetCapacity());
    DSOP_SCOPE_INIT_INFO zero = {};
    for (size_t i = 0; i < records.GetSize(); ++i)
        ASSERT_EQ(0, std::memcmp(&zero, &records[i], sizeof zero)) << i;
}

TEST_F(DynArrayTest, AddingARecordOfTheArrayItselfSurvivesTheMove)
{
    Records records;
    for (ULONG i = 0; i < 16; ++i)
        records.Add(Record(i + 1));
    records.Add(records[3]); // the storage is full: the growth moves what the argument refers to
    EXPECT_EQ(4u, records[16].flType);
}

// Storage that fails from a given call on, to reach the failure path of the growth rule.
class FailingRecords : public CDynArrayBase<DSOP_SCOPE_INIT_INFO, const DSOP_SCOPE_INIT_INFO&, FailingRecords>
{
  public:
    explicit FailingRecords(int failFrom) : failFrom_(failFrom) {}
    ~FailingRecords() override { RemoveAll(); }
    void* Reallocate(void* block, size_t bytes)
    {
        if (++calls_ >= failFrom_) return nullptr;
        return block ? std::realloc(block, bytes) : std::malloc(bytes);
    }
    void Release(void* block) { std::free(block); }

  private:
    int failFrom_;
    int calls_ = 0;
};

TEST_F(DynArrayTest, AllocationFailureRaisesOutOfMemoryAndKeepsTheRecords)
{
    for (int failFrom : {1, 2})
    {
        SCOPED_TRACE(failFrom);
        FailingRecords records(failFrom);
        HRESULT raised = S_OK;
        try
        {
            for (ULONG i = 0; i < 17; ++i)
                records.Add(Record(i));
        }
        catch (const velmora::_com_error& e)
        {
            raised = e.Error();
        }
        EXPECT_EQ(E_OUTOFMEMORY, raised);
        EXPECT_EQ(failFrom == 1 ? 0u : 16u, records.GetSize());
        if (failFrom == 2)
        {
            EXPECT_EQ(15u, records[15].flType);
        }
    }
    // A count whose size in bytes does not fit the address space.
    Records records;
    EXPECT_THROW(records.SetSize(SIZE_MAX / sizeof(DSOP_SCOPE_INIT_INFO) + 1), velmora::_com_error);
}
} // namespace
