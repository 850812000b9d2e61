// tvl on a FAT file system, both ways it makes a new file (FAT has no unnamed files, so both end
// the named way): no owners, modes or extended attributes, no links, and no rename that refuses
// to replace. The image is made with mkfs.vfat and mounted through FUSE with fusefat (this
// machine's kernel has no vfat); only root may mount it here.
#include "faults/FaultSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr long kFuseMagic = 0x65735546;

// A FAT image mounted in the folder, until the object goes.
class FatMount
{
public:
    explicit FatMount(const TempDir& dir) : m_mount(dir / "fat/")
    {
        const std::string image = dir / "fat.img";
        commandOutput({"truncate", "-s", "32M", image});
        commandOutput({"mkfs.vfat", image});
        mkdir(m_mount.c_str(), 0755);
        m_daemon = fork();
        if (m_daemon == 0) { // in the foreground, so that it ends where the test says
            const int quiet = open("/dev/null", O_WRONLY); // it talks much
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("fusefat", "fusefat", "-f", "-o", "rw+", image.c_str(), m_mount.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (struct statfs fs; statfs(m_mount.c_str(), &fs) != 0 || fs.f_type != kFuseMagic;) {
            int status;
            if (waitpid(m_daemon, &status, WNOHANG) == m_daemon) {
                m_daemon = -1;
                ADD_FAILURE()
                    << "fusefat ended at once: is it installed (scripts/install-deps.sh)?";
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "fusefat did not mount the image within 30 s";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_mounted = true;
    }
    ~FatMount()
    {
        if (m_mounted) {
            std::string output;
            runCommand({"fusermount", "-u", m_mount}, output);
        }
        if (m_daemon > 0) {
            kill(m_daemon, SIGTERM);
            waitpid(m_daemon, nullptr, 0);
        }
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_mount; }

private:
    std::string m_mount;
    pid_t m_daemon = -1;
    bool m_mounted = false;
};

class Fat : public ::testing::TestWithParam<Way>
{
protected:
    void SetUp() override
    {
        if (!isRoot())
            GTEST_SKIP() << "only root may mount the FAT image here";
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no /dev/fuse: FUSE cannot run here";
        m_fat = std::make_unique<FatMount>(m_dir);
        ASSERT_TRUE(m_fat->Mounted());
        m_setup.environment = environmentFor(GetParam());
    }

    TempDir m_dir;
    std::unique_ptr<FatMount> m_fat;
    TvlSetup m_setup;
};

// The owner, group and mode that FAT cannot keep are the same for every file there: --force
// replaces the file, and keeps all there is.
TEST_P(Fat, ForceReplacesAFile)
{
    const std::string fat = m_fat->Path();
    writeFile(fat + "a.Tvl", backup());
    writeFile(fat + "r.mdb", {'O', 'L', 'D'});
    const TvlResult r =
        runTvl({"restore", fat + "a.Tvl", "-o", fat + "r.mdb", "--force", "-v"}, m_setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, restoredLine(fat + "r.mdb"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(fat + "r.mdb"), database());
    EXPECT_EQ(listFolder(fat), (std::vector<std::string>{"a.Tvl", "r.mdb"}));
}

// Two restores racing for one new name, their input ending together: exactly one wins, the other
// fails with "already exists", and nothing else is left.
TEST_P(Fat, OfTwoRacersOneWins)
{
    const Bytes databases[2] = {randomBytes(60000, 11), randomBytes(60000, 12)};
    const Bytes streams[2] = {zlibCompress(databases[0], 9), zlibCompress(databases[1], 9)};
    int wins[2] = {0, 0};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = m_fat->Path() + "r" + std::to_string(round) + ".mdb";
        const auto r = raceOfTwo({"restore", "-", "-o", name, "-q"}, m_setup, streams);
        ASSERT_EQ(r[0].status + r[1].status, 1) << r[0].err << r[1].err;
        const int winner = r[0].status == 0 ? 0 : 1;
        ++wins[winner];
        EXPECT_EQ(r[1 - winner].err,
                  "tvl: " + name + ": already exists (use --force to replace it)\n");
        EXPECT_EQ(readFile(name), databases[winner]);
    }
    std::vector<std::string> expected;
    for (int round = 0; round < 40; ++round)
        expected.push_back("r" + std::to_string(round) + ".mdb");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(m_fat->Path()), expected);
    std::cout << "[ NOTE     ] wins: " << wins[0] << " and " << wins[1] << "\n";
}

INSTANTIATE_TEST_SUITE_P(Ways, Fat, ::testing::Values(Way::Unnamed, Way::Named),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
