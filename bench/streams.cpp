// What whole streams cost, from bench/stream_server, whose streams have 25 pictures a second:
//
//   bench_streams --through bare|libav|library --streams N --seconds S PORT
//
// bare: one thread that reads what comes and finds the packets' ends; nothing can receive RTP for less. libav:
// libavformat with a thread for each stream. library: the library with its RTSP plug-in, and a callback.
//
// Prints one line of JSON: milliseconds of CPU time for each second and stream, KiB of resident memory for each stream,
// threads beside the main one, frames received in S seconds, how much was lost in all the time, how many streams had
// frames in these seconds, and milliseconds from the sending of a frame's last byte to the callback, as half of all
// frames and as 99 % had them at most.

#include "adapter/ClientAdapter.h"
#include "bench/Stamp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <numeric>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C"
{
#include <libavformat/avformat.h>
}

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t g_nPeriodUs = 40000;

// How many frames came so many microseconds after they were sent; the last: later still.
class CLatency
{
public:
    void Take(std::uint64_t ullUs)
    {
        m_anFrames[std::min<std::uint64_t>(ullUs, m_anFrames.size() - 1)].fetch_add(1, std::memory_order_relaxed);
    }
    void Clear()
    {
        for (auto& nFrames : m_anFrames)
        {
            nFrames = 0;
        }
    }
    // Milliseconds that this part of all frames took at most.
    double Quantile(double dPart) const
    {
        const auto dFrames =
            static_cast<double>(std::accumulate(m_anFrames.begin(), m_anFrames.end(), std::uint64_t{}));
        std::size_t nUs = 0;
        for (double dSeen = 0; nUs < m_anFrames.size() && (dSeen += m_anFrames[nUs]) < dPart * dFrames; ++nUs)
        {
        }
        return static_cast<double>(nUs) / 1e3;
    }

private:
    std::array<std::atomic<std::uint32_t>, 200001> m_anFrames{};
};
CLatency g_tLatency;

// What came of one stream. Written by one thread at a time.
struct alignas(64) tagCounts
{
    std::atomic<std::uint64_t> ullFrames{0};
    std::atomic<std::uint64_t> ullLost{0};
    std::int64_t llLastUs = 0;

    // A frame with this presentation time came whole; pbyEnd is its end.
    void Count(std::int64_t llTimeUs, unsigned nLost, unsigned char const* pbyEnd)
    {
        if (ullFrames > 0)
        {
            const std::int64_t nSteps = (llTimeUs - llLastUs + g_nPeriodUs / 2) / g_nPeriodUs;
            nLost += static_cast<unsigned>(std::abs(nSteps - 1));
        }
        llLastUs = llTimeUs;
        ++ullFrames;
        ullLost += nLost;
        g_tLatency.Take(UsSinceStamp(pbyEnd));
    }
};

// A way to receive streams. Counts are written until all are closed, or the way ends.
class IWay
{
public:
    virtual ~IWay() = default;
    virtual void Open(tagCounts& tCounts) = 0;
    virtual void CloseAll() = 0;
};

// One thread waits for all connections at once, and skips from packet to packet. It asks for nothing but PLAY, keeps no
// session alive and checks nothing.
class CBare final : public IWay
{
public:
    explicit CBare(std::uint16_t wPort) : m_wPort(wPort) {}
    ~CBare() override { CloseAll(); }

    void Open(tagCounts& tCounts) override
    {
        auto& pStream = m_apStreams.emplace_back(std::make_unique<tagStream>(tCounts));
        sockaddr_in tAddress{};
        tAddress.sin_family = AF_INET;
        tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tAddress.sin_port = htons(m_wPort);
        const std::string_view strPlay = "PLAY rtsp://127.0.0.1/open RTSP/1.0\r\n\r\n";
        if (connect(pStream->nSocket, reinterpret_cast<sockaddr*>(&tAddress), sizeof tAddress) == 0)
        {
            send(pStream->nSocket, strPlay.data(), strPlay.size(), MSG_NOSIGNAL);
        }
        Watch(pStream->nSocket, pStream.get());
        if (!m_tThread.joinable())
        {
            Watch(m_nEnd, nullptr);
            m_tThread = std::thread(&CBare::Run, this);
        }
    }
    void CloseAll() override
    {
        if (!m_tThread.joinable())
        {
            return;
        }
        eventfd_write(m_nEnd, 1);
        m_tThread.join();
        eventfd_t ullEnd;
        eventfd_read(m_nEnd, &ullEnd);
        epoll_ctl(m_nEpoll, EPOLL_CTL_DEL, m_nEnd, nullptr);
        m_apStreams.clear();
    }

private:
    struct tagStream
    {
        explicit tagStream(tagCounts& t) : tCounts(t) {}
        ~tagStream() { close(nSocket); }
        tagStream(tagStream const&) = delete;
        tagStream& operator=(tagStream const&) = delete;

        tagCounts& tCounts;
        const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
        std::vector<unsigned char> abyRest; // the beginning of a packet
        std::uint16_t wNext = 0;
        unsigned nLost = 0;
        bool bAnswered = false;
    };

    void Watch(int nFile, tagStream* ptStream) const
    {
        epoll_event tEvent{};
        tEvent.events = EPOLLIN;
        tEvent.data.ptr = ptStream;
        epoll_ctl(m_nEpoll, EPOLL_CTL_ADD, nFile, &tEvent);
    }

    void Run()
    {
        std::vector<unsigned char> abyRead(1 << 17);
        while (true)
        {
            epoll_event atReady[64];
            const int nReady = epoll_wait(m_nEpoll, atReady, 64, -1);
            for (int i = 0; i < nReady; ++i)
            {
                if (!atReady[i].data.ptr)
                {
                    return;
                }
                Read(*static_cast<tagStream*>(atReady[i].data.ptr), abyRead);
            }
        }
    }

    static void Read(tagStream& tStream, std::vector<unsigned char>& abyRead)
    {
        const std::size_t nRest = tStream.abyRest.size();
        std::copy(tStream.abyRest.begin(), tStream.abyRest.end(), abyRead.begin());
        const ssize_t nRead = recv(tStream.nSocket, &abyRead[nRest], abyRead.size() - nRest, 0);
        unsigned char const* pby = abyRead.data();
        unsigned char const* const pbyEnd = pby + nRest + std::max<ssize_t>(nRead, 0);
        if (!tStream.bAnswered)
        {
            const std::string_view strEnd = "\r\n\r\n";
            pby = std::search(pby, pbyEnd, strEnd.begin(), strEnd.end());
            tStream.bAnswered = pby != pbyEnd;
            pby = tStream.bAnswered ? pby + strEnd.size() : abyRead.data();
        }
        while (tStream.bAnswered && pbyEnd - pby >= 4 && pbyEnd - pby >= 4 + Word(pby + 2))
        {
            unsigned char const* const pbyPacket = pby + 4;
            pby = pbyPacket + Word(pby + 2);
            if (pbyPacket[-3] == 0)
            {
                TakePacket(tStream, pbyPacket, pby);
            }
        }
        tStream.abyRest.assign(pby, pbyEnd);
    }

    static void TakePacket(tagStream& tStream, unsigned char const* pbyPacket, unsigned char const* pbyEnd)
    {
        const std::uint16_t wSequence = Word(pbyPacket + 2);
        tStream.nLost += tStream.wNext ? static_cast<std::uint16_t>(wSequence - tStream.wNext) : 0U;
        tStream.wNext = static_cast<std::uint16_t>(wSequence + 1);
        if (pbyPacket[1] & 0x80)
        {
            const std::int64_t llStamp = std::int64_t{Word(pbyPacket + 4)} << 16 | Word(pbyPacket + 6);
            tStream.tCounts.Count(llStamp * 100 / 9, std::exchange(tStream.nLost, 0U), pbyEnd);
        }
    }

    static std::uint16_t Word(unsigned char const* pby) { return static_cast<std::uint16_t>(pby[0] << 8 | pby[1]); }

    const std::uint16_t m_wPort;
    const int m_nEpoll = epoll_create1(0);
    const int m_nEnd = eventfd(0, 0);
    std::vector<std::unique_ptr<tagStream>> m_apStreams;
    std::thread m_tThread;
};

class CLibrary final : public IWay
{
public:
    CLibrary(std::uint16_t wPort, unsigned long nStreams)
    {
        tagUserLoginPara tLogin{};
        std::snprintf(tLogin.szAddress, sizeof tLogin.szAddress, "rtsp://127.0.0.1:%u/clip", wPort);
        std::strcpy(tLogin.szUserName, "bench");
        std::strcpy(tLogin.szPassword, "bench");
        ClientAdapter_Start(static_cast<unsigned int>(nStreams));
        ClientAdapter_UserLogin(&m_nLogin, eProtocolRTSP, &tLogin);
    }
    ~CLibrary() override { ClientAdapter_Stop(); }

    void Open(tagCounts& tCounts) override
    {
        tagRealStreamPara tStream{};
        tStream.dwStreamKind = eStreamMain;
        int nMedia = -1;
        if (ClientAdapter_RealStreamConnect(&nMedia, m_nLogin, &tStream) == 0)
        {
            m_anMedia.push_back(nMedia);
            ClientAdapter_StreamMediaCB(nMedia, &OnFrame, reinterpret_cast<unsigned long>(&tCounts));
        }
    }
    void CloseAll() override
    {
        for (int nMedia : m_anMedia)
        {
            ClientAdapter_RealStreamDisconnect(nMedia);
        }
        m_anMedia.clear();
    }

private:
    static int OnFrame(void*, tagStreamMediaFrame const* ptFrame, unsigned long dwUser)
    {
        reinterpret_cast<tagCounts*>(dwUser)->Count(ptFrame->llPresentationTimeUs, ptFrame->dwLostBefore,
                                                    ptFrame->pData + ptFrame->dwLength);
        return 0;
    }

    int m_nLogin = -1;
    std::vector<int> m_anMedia;
};

thread_local unsigned g_nMissed = 0; // RTP packets, since the last frame of this thread's stream

// With the options that suit many live streams.
class CLibav final : public IWay
{
public:
    explicit CLibav(std::uint16_t wPort) : m_strUrl("rtsp://bench:bench@127.0.0.1:" + std::to_string(wPort) + "/clip")
    {
        av_log_set_callback(&OnLine);
    }
    ~CLibav() override { CloseAll(); }

    void Open(tagCounts& tCounts) override
    {
        m_atThreads.emplace_back([this, &tCounts] { Receive(tCounts); });
    }
    void CloseAll() override
    {
        m_bEnd = true;
        for (std::thread& tThread : m_atThreads)
        {
            tThread.join();
        }
        m_atThreads.clear();
        m_bEnd = false;
    }

private:
    static void OnLine(void*, int, char const* szFormat, va_list tArguments)
    {
        if (std::strncmp(szFormat, "RTP: missed", 11) == 0)
        {
            g_nMissed += va_arg(tArguments, unsigned);
        }
    }
    static int IsEnding(void* pThis) { return static_cast<CLibav*>(pThis)->m_bEnd; }

    void Receive(tagCounts& tCounts)
    {
        AVFormatContext* ptContext = avformat_alloc_context();
        ptContext->interrupt_callback = {&IsEnding, this};
        ptContext->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
        AVDictionary* ptOptions = nullptr;
        av_dict_set(&ptOptions, "rtsp_transport", "tcp", 0);
        av_dict_set_int(&ptOptions, "buffer_size", 2 << 20, 0);
        av_dict_set_int(&ptOptions, "correct_ts_overflow", 0, 0);
        av_dict_set_int(&ptOptions, "reorder_queue_size", 2, 0);
        const int nResult = avformat_open_input(&ptContext, m_strUrl.c_str(), nullptr, &ptOptions);
        av_dict_free(&ptOptions);
        if (nResult == 0)
        {
            ReadPackets(*ptContext, tCounts);
        }
        avformat_close_input(&ptContext);
    }

    // A frame is complete when the next begins: nothing else tells its end.
    static void ReadPackets(AVFormatContext& tContext, tagCounts& tCounts)
    {
        AVPacket* ptPacket = av_packet_alloc();
        AVPacket* ptLast = av_packet_alloc();
        while (av_read_frame(&tContext, ptPacket) >= 0)
        {
            if (ptLast->data && ptPacket->pts != ptLast->pts)
            {
                tCounts.Count(av_rescale_q(ptLast->pts, tContext.streams[0]->time_base, {1, 1000000}),
                              std::exchange(g_nMissed, 0U), ptLast->data + ptLast->size);
            }
            av_packet_unref(ptLast);
            std::swap(ptLast, ptPacket);
        }
        av_packet_free(&ptLast);
        av_packet_free(&ptPacket);
    }

    const std::string m_strUrl;
    std::atomic<bool> m_bEnd{false};
    std::vector<std::thread> m_atThreads;
};

double CpuMs()
{
    rusage tUsage{};
    getrusage(RUSAGE_SELF, &tUsage);
    const auto fnMs = [](timeval const& t)
    { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return fnMs(tUsage.ru_utime) + fnMs(tUsage.ru_stime);
}

long ResidentKiB()
{
    std::ifstream tFile("/proc/self/smaps_rollup");
    std::string strWord;
    long nKiB = 0;
    while (tFile >> strWord && strWord != "Rss:")
    {
    }
    tFile >> nKiB;
    return nKiB;
}

std::vector<std::uint64_t> Frames(std::vector<tagCounts> const& atCounts)
{
    std::vector<std::uint64_t> aullFrames(atCounts.size());
    std::transform(atCounts.begin(), atCounts.end(), aullFrames.begin(),
                   [](tagCounts const& tCounts) { return tCounts.ullFrames.load(); });
    return aullFrames;
}

// False: a stream had no frame for a minute.
bool AllRun(std::vector<tagCounts> const& atCounts)
{
    const auto tUntil = Clock::now() + 60s;
    for (tagCounts const& tCounts : atCounts)
    {
        while (tCounts.ullFrames == 0)
        {
            if (Clock::now() > tUntil)
            {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

int Measure(IWay& tWay, std::vector<tagCounts>& atCounts, char const* szThrough, double dSeconds)
{
    // What is loaded, and set up once in a process, belongs to no stream.
    g_tLatency.Clear();
    std::vector<tagCounts> atFirst(1);
    tWay.Open(atFirst[0]);
    bool bRun = AllRun(atFirst);
    tWay.CloseAll();

    const long nKiBBefore = ResidentKiB();
    for (tagCounts& tCounts : atCounts)
    {
        tWay.Open(tCounts);
    }
    bRun = bRun && AllRun(atCounts);
    std::this_thread::sleep_for(2s);

    const std::vector<std::uint64_t> aullBefore = Frames(atCounts);
    g_tLatency.Clear();
    const double dCpuBefore = CpuMs();
    const auto tBegin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(dSeconds));
    const double dTook = std::chrono::duration<double>(Clock::now() - tBegin).count();
    const double dCpu = CpuMs() - dCpuBefore;
    const std::vector<std::uint64_t> aullAfter = Frames(atCounts);
    const long nKiB = ResidentKiB() - nKiBBefore;
    const auto nThreads = std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}) - 1;
    std::uint64_t ullFrames = 0;
    std::uint64_t ullLost = 0;
    std::size_t nLive = 0;
    for (std::size_t i = 0; i < atCounts.size(); ++i)
    {
        ullFrames += aullAfter[i] - aullBefore[i];
        ullLost += atCounts[i].ullLost;
        nLive += aullAfter[i] > aullBefore[i];
    }
    const auto dStreams = static_cast<double>(atCounts.size());
    std::printf(
        "{\"through\": \"%s\", \"streams\": %zu, \"seconds\": %.2f, \"cpu\": %.3f, \"memory\": %.1f, "
        "\"threads\": %td, \"frames\": %llu, \"lost\": %llu, \"live\": %zu, \"median\": %.3f, \"late\": %.3f}\n",
        szThrough, atCounts.size(), dTook, dCpu / dTook / dStreams, static_cast<double>(nKiB) / dStreams, nThreads,
        static_cast<unsigned long long>(ullFrames), static_cast<unsigned long long>(ullLost), nLive,
        g_tLatency.Quantile(0.5), g_tLatency.Quantile(0.99));
    return bRun ? EXIT_SUCCESS : EXIT_FAILURE;
}

void AllowManyFiles()
{
    rlimit tFiles{};
    getrlimit(RLIMIT_NOFILE, &tFiles);
    tFiles.rlim_cur = tFiles.rlim_max;
    setrlimit(RLIMIT_NOFILE, &tFiles);
}
} // namespace

int main(int nArguments, char** aszArguments)
{
    char const* szThrough = "";
    unsigned long dwPort = 0;
    unsigned long nStreams = 1;
    double dSeconds = 10;
    for (int i = 1; i < nArguments; ++i)
    {
        const std::string_view strName = aszArguments[i];
        if (strName.substr(0, 2) != "--")
        {
            dwPort = std::strtoul(aszArguments[i], nullptr, 10);
        }
        else if (++i < nArguments)
        {
            szThrough = strName == "--through" ? aszArguments[i] : szThrough;
            nStreams = strName == "--streams" ? std::strtoul(aszArguments[i], nullptr, 10) : nStreams;
            dSeconds = strName == "--seconds" ? std::atof(aszArguments[i]) : dSeconds;
        }
    }
    const auto wPort = static_cast<std::uint16_t>(dwPort);
    const std::string_view strThrough = szThrough;
    AllowManyFiles();
    std::vector<tagCounts> atCounts(nStreams);
    std::unique_ptr<IWay> pWay;
    if (strThrough == "bare")
    {
        pWay = std::make_unique<CBare>(wPort);
    }
    else if (strThrough == "libav")
    {
        pWay = std::make_unique<CLibav>(wPort);
    }
    else if (strThrough == "library")
    {
        pWay = std::make_unique<CLibrary>(wPort, nStreams);
    }
    if (!pWay || wPort == 0 || nStreams == 0)
    {
        std::fputs("usage: bench_streams --through bare|libav|library [--streams N] [--seconds S] PORT\n", stderr);
        return EXIT_FAILURE;
    }
    return Measure(*pWay, atCounts, szThrough, dSeconds);
}
