// The asynchronous request list: posted events, request records and the frame's dispatcher.
#include "Async_Fixture.h"

#include "data/Buffer_Table.h"

namespace {

// Stands in for a request's completion callback: it hands the dispatcher a new map through
// asyncLoad and returns the event subtype to raise, 62.
int32_t ReturnHttp(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    *asyncLoad = DsMap_CreateFromPairs(1, "id", double(record->m_id), nullptr);
    return 62;
}

int g_cleanups = 0;
void CountCleanup(HTTP_REQ_CONTEXT*)
{
    ++g_cleanups;
}

} // namespace

TEST_F(AsyncTest, PostedEventsRunInPostingOrderAfterALaterRequestAndIdsKeepRising)
{
    const int32_t firstId = g_NextRequestId;
    PostMap("n", 1, 70);
    PostMap("n", 2, 70);
    // Constructing a record links it into the global list and takes the next id. The two posts
    // took firstId and firstId + 1, so this one gets firstId + 2.
    auto* request = new HTTP_REQ_CONTEXT("http://example.invalid/", 0, ReturnHttp, nullptr, nullptr, false);
    request->m_state = HTTP_STATE_DONE;
    EXPECT_EQ(request->m_id, firstId + 2);
    EXPECT_EQ(g_HttpRequests, request); // linked at the head

    ProcessAsyncEvents();
    // Requests go in at the head and posted events at the tail, so the walk meets the later
    // request first and then the posts in the order they were made.
    ASSERT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen()[0].subtype, 62);
    EXPECT_EQ(Seen()[0].values["id"], std::to_string(firstId + 2));
    EXPECT_EQ(Seen()[1].values["n"], "1");
    EXPECT_EQ(Seen()[2].values["n"], "2");
    EXPECT_EQ(g_HttpRequests, nullptr);
    EXPECT_EQ(g_AsyncLoadMap, -1);
    // Three ids were used, and emptying the list does not wind the counter back.
    EXPECT_EQ(g_NextRequestId, firstId + 3);
}

TEST_F(AsyncTest, AnEventPostedByAHandlerRunsInTheSameFrameAndKeptMapsAreDestroyed)
{
    PostMap("n", 1, 70);
    OnEvent() = [] {
        // The check limits this to the first event. Events posted by a handler run in the same
        // frame, so posting on each one would keep the dispatcher going for ever.
        if (Seen().size() == 1)
            PostMap("n", 2, 63);
    };
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[1].subtype, 63);
    EXPECT_EQ(Seen()[1].values["n"], "2");
    // Both handlers saw their map's index; neither map survives the event.
    EXPECT_EQ(DsMap_Find(Seen()[0].mapIndex), nullptr);
    EXPECT_EQ(DsMap_Find(Seen()[1].mapIndex), nullptr);
    EXPECT_EQ(g_HttpRequests, nullptr);
}

TEST_F(AsyncTest, ABufferPostedWithAnEventIsDeletedAfterIt)
{
    const int32_t buffer = Buffer_Create(16, 1, 1);
    const int32_t map = DsMap_CreateFromPairs(1, "buffer", double(buffer), nullptr);
    bool bufferDuringEvent = false;
    // The buffer must still exist while the handler runs, since the script reads it by the index
    // in the map; only afterwards may it go.
    OnEvent() = [&] { bufferDuringEvent = Buffer_Get(buffer) != nullptr; };
    CreateAsyncEventWithBuffer(map, buffer, 70);
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_TRUE(bufferDuringEvent);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncTest, SubtypesOutsideTheAsynchronousRangeRaiseNothingYetAreDisposedOf)
{
    // 65 is inside 60..75 but is not an asynchronous event; 7 is below 60.
    const int32_t below = PostMap("n", 1, 7);
    // The fixture's object handles 65, so an empty Seen shows that the dispatcher raised nothing.
    // The map and record must still be released, or each such post would leak.
    const int32_t gap = PostMap("n", 2, 65);
    ProcessAsyncEvents();
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(DsMap_Find(below), nullptr);
    EXPECT_EQ(DsMap_Find(gap), nullptr);
    EXPECT_EQ(g_HttpRequests, nullptr);
}

TEST_F(AsyncTest, ARecordBeingReceivedRaisesAProgressEventEachFrameAndStays)
{
    auto* request = new HTTP_REQ_CONTEXT("http://host/file", 0, ReturnHttp, nullptr, nullptr, false);
    request->m_state = HTTP_STATE_RECEIVING;
    request->m_contentLength = 300;
    request->m_dataReceived = 100;
    // Each call stands for one frame and raises one event for the record, with the byte count as
    // it is at that moment: 100, then 250.
    ProcessAsyncEvents();
    request->m_dataReceived = 250;
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 2u);
    // The whole map is compared, so an extra key would fail as well. ReturnHttp would give only an
    // id, which shows that the completion callback did not run.
    const std::map<std::string, std::string> first = {{"id", std::to_string(request->m_id)},
                                                       {"status", "1"},
                                                       {"url", "http://host/file"},
                                                       {"contentLength", "300"},
                                                       {"sizeDownloaded", "100"}};
    EXPECT_EQ(Seen()[0].values, first);
    EXPECT_EQ(Seen()[1].values["sizeDownloaded"], "250");
    EXPECT_EQ(DsMap_Find(Seen()[0].mapIndex), nullptr);
    EXPECT_EQ(g_HttpRequests, request);

    // Inactive records are passed over, done or not.
    request->m_bActive = 0;
    request->m_state = HTTP_STATE_DONE;
    ProcessAsyncEvents();
    EXPECT_EQ(Seen().size(), 2u);
    EXPECT_EQ(g_HttpRequests, request);
}

TEST_F(AsyncTest, AProgressEventBeforeACompletionIsRaisedAgainWhenTheWalkRestarts)
{
    PostMap("n", 1, 70); // tail
    auto* request = new HTTP_REQ_CONTEXT("u", 0, ReturnHttp, nullptr, nullptr, false);
    request->m_state = HTTP_STATE_RECEIVING;
    // The list is the request, then the posted event. The walk raises progress, runs and removes
    // the post, then starts again from the head and raises progress a second time. Three events
    // come from one call, so handlers cannot count on one progress event per frame.
    ProcessAsyncEvents();
    ASSERT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen()[0].values["status"], "1");
    EXPECT_EQ(Seen()[1].values["n"], "1");
    EXPECT_EQ(Seen()[2].values["status"], "1");
}

TEST_F(AsyncTest, RemovingARecordRunsNoCallbackAndFreesItsHeaderMap)
{
    g_cleanups = 0;
    auto* request = new HTTP_REQ_CONTEXT("u", 64, ReturnHttp, CountCleanup, nullptr, false);
    // The buffer of the requested 64 bytes starts filled with 0xFF; the last byte shows that the
    // fill reaches the end.
    EXPECT_EQ(request->m_pData[63], 0xFF);
    // Read now because the record cannot be used once it has been removed.
    const int32_t headers = request->m_headerMap;
    ASSERT_NE(DsMap_Find(headers), nullptr);
    request->m_state = HTTP_STATE_DONE;
    auto* stranger = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    // The constructor put stranger at the head, so moving the head to its successor takes it out
    // again and leaves request first.
    g_HttpRequests = stranger->m_pNext; // a record outside the list is left alone
    RemoveHttpRequest(stranger);
    // Removal ignored this record, so the test still owns it and must delete it.
    delete stranger;
    RemoveHttpRequest(request);
    EXPECT_EQ(g_HttpRequests, nullptr);
    EXPECT_EQ(DsMap_Find(headers), nullptr);
    ProcessAsyncEvents();
    // Although the record was done, removing it ran neither ReturnHttp nor the cleanup; whoever
    // removes a record by hand gets no completion event.
    EXPECT_EQ(g_cleanups, 0);
    EXPECT_TRUE(Seen().empty());
}

TEST_F(AsyncTest, ResponseHeadersKeepTheFirstValueOfARepeatedName)
{
    HTTP_REQ_CONTEXT* request = new HTTP_REQ_CONTEXT("u", 0, nullptr, nullptr, nullptr, false);
    // A name ends at the first colon followed by a space and the rest is kept untouched, so "B:
    // two: 2" gives " two: 2" with its extra space and second colon. The status line has no such
    // separator and gives no entry. The blank line does not end the parsing, since B comes after
    // it.
    HttpParseResponseHeaders(request, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nB:  two: 2\r\nA: 3\nno-separator:x\r\n");
    // A null header text is accepted and leaves the entries already there alone.
    HttpParseResponseHeaders(request, nullptr);
    const std::map<std::string, std::string> expected = {{"A", "1"}, {"B", " two: 2"}};
    EXPECT_EQ(CopyMap(request->m_headerMap), expected);
}
