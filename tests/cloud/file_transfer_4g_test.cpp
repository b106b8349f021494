// The 4G text file transfer of command 0xC4: the CA file upload (sendFile,
// sendFileData, sendFileEnd, sendFileCancel) into its own buffer and the
// fixed answers of the certificate download (recvFile ... recvFileCancel).
#include "text_commands_4g_fixture.h"

#include <csignal>
#include <sys/resource.h>

namespace {

const char *const kCaFile = "/data/configs/cloud_cafile";
const std::string kKnownCert = "01000121122800057758f80b.cert";

// Builds the expected refusal text: the word, the code, an extLength equal to the message's size,
// CRLF, then the message; for example error("sendFile", 322, "Not enough space.") gives "sendFile
// 322 extLength:17\r\nNot enough space.".
std::string error(const std::string &word, int code, const std::string &message)
{
    return word + " " + std::to_string(code) + " extLength:" + std::to_string(message.size()) + "\r\n" + message;
}

// Sub-commands 3, 4 and 5 carry sendFile, sendFileData and sendFileEnd; replyTo returns only the
// reply text, while ask also returns the status, sub-command and length.
class FileTransfer4gTest : public TextCommands4gFixture {
protected:
    std::string sendFile(const std::string &args) { return replyTo(3, "sendFile " + args + "\r\n"); }
    // The data follows the CRLF of the argument line, so extlength counts only the bytes after
    // that line end.
    std::string sendData(const std::string &args, const std::string &data)
    {
        return replyTo(4, "sendFileData " + args + "\r\n" + data);
    }
    std::string sendEnd(const std::string &args) { return replyTo(5, "sendFileEnd " + args + "\r\n"); }

    // An upload of `data` in one piece, up to its end.
    void upload(const std::string &data)
    {
        // Every step must answer 200 with fileID:101, and each ASSERT ends the test at the first
        // step that does not.
        ASSERT_EQ(sendFile("filename:ca.pem filelen:" + std::to_string(data.size())), "sendFile 200 fileID:101\r\n");
        ASSERT_EQ(sendData("fileid:101 offset:0 extlength:" + std::to_string(data.size()), data),
                  "sendFileData 200 fileID:101\r\n");
        ASSERT_EQ(sendEnd("fileid:101 filelen:" + std::to_string(data.size()) + " crc32:0"),
                  "sendFileEnd 200 fileID:101\r\n");
    }
};

TEST_F(FileTransfer4gTest, UploadStoresTheRawFile)
{
    // sendFile only opens the upload: the received count stays 0 until a piece arrives, and the
    // overwrite key is accepted.
    EXPECT_EQ(sendFile("filename:ca.pem filelen:1200 overwrite:1"), "sendFile 200 fileID:101\r\n");
    EXPECT_EQ(CaUpload::instance().sendfile_len(), 0u);
    const Reply piece = ask(4, "sendFileData fileid:101 offset:0 extlength:4\r\nABCD");
    EXPECT_EQ(piece.status, 0);
    EXPECT_EQ(piece.sub, 4);
    EXPECT_EQ(piece.text, "sendFileData 200 fileID:101\r\n");
    // The count grows by the piece's extlength, 4 here.
    EXPECT_EQ(CaUpload::instance().sendfile_len(), 4u);
    EXPECT_EQ(sendEnd("fileid:101 filelen:4 crc32:0"), "sendFileEnd 200 fileID:101\r\n");
    EXPECT_EQ(readFile(kCaFile), "ABCD");
    // The upload is closed: a second end has nothing to store.
    EXPECT_EQ(sendEnd("fileid:101 filelen:4 crc32:0"), error("sendFileEnd", 332, "File length mismatch."));
    EXPECT_EQ(readFile(kCaFile), "ABCD");
}

TEST_F(FileTransfer4gTest, PiecesLandAtTheirOffsets)
{
    // A filelen with no filename still opens upload 101.
    EXPECT_EQ(sendFile("filelen:9"), "sendFile 200 fileID:101\r\n");
    // Bytes that arrive with a 0xA5 or 0x5A in them stay as they are; a
    // second piece fills the gap.
    EXPECT_EQ(sendData("fileid:101 offset:5 extlength:4", std::string("\xA5\x5A\r\n", 4)),
              "sendFileData 200 fileID:101\r\n");
    // Keys are accepted in any order.
    EXPECT_EQ(sendData("offset:0 extlength:5 fileid:101", "hello"), "sendFileData 200 fileID:101\r\n");
    // The crc32 value is not checked here: 1234 is accepted, as 0 is elsewhere.
    EXPECT_EQ(sendEnd("fileid:101 filelen:9 crc32:1234"), "sendFileEnd 200 fileID:101\r\n");
    // 'hello' fills bytes 0 to 4 and the first piece fills bytes 5 to 8.
    EXPECT_EQ(readFile(kCaFile), std::string("hello\xA5\x5A\r\n", 9));
    // Cancel only acknowledges.
    EXPECT_EQ(replyTo(6, "sendFileCancel fileid:101\r\n"), "sendFileCancel 200 fileID:101\r\n");
    // Any id other than 101 is refused with 330.
    EXPECT_EQ(replyTo(6, "sendFileCancel fileid:9\r\n"), error("sendFileCancel", 330, "Invaild file ID."));
}

TEST_F(FileTransfer4gTest, RefusalsAnswerTheirCodeAndKeepTheOldFile)
{
    // 1499 is the longest piece accepted, since 1500 is refused below; the loop's end uses it at
    // offset 31268, where 31268 + 1499 = 32767.
    const std::string limitPiece(1499, 'p');
    const struct {
        const char *name;
        // An empty start sends the request with no upload opened first.
        std::string start; // sendFile arguments; empty: no sendFile
        uint8_t sub;
        std::string request;
        std::string reply;
    } cases[] = {
        {"file too long", "", 3, "sendFile filename:a filelen:40000\r\n", error("sendFile", 322, "Not enough space.")},
        {"negative file length", "", 3, "sendFile filelen:-1\r\n", error("sendFile", 322, "Not enough space.")},
        {"the known certificate", "", 3, "sendFile filename:" + kKnownCert + "\r\n",
         error("sendFile", 321, "file already exist.")},
        {"no keyword", "", 3, "putFile filelen:4\r\n", error("sendFile", 320, "file create failed.")},
        {"only an unknown key", "", 3, "sendFile name:a\r\n", "sendFile"},
        {"piece too long", "filelen:4", 4, "sendFileData fileid:101 offset:0 extlength:1500\r\n" + std::string(1500, 'p'),
         error("sendFileData", 332, "Invaild file length.")},
        {"negative piece length", "filelen:4", 4, "sendFileData fileid:101 offset:0 extlength:-4\r\nABCD",
         error("sendFileData", 332, "Invaild file length.")},
        {"data missing", "filelen:4", 4, "sendFileData fileid:101 offset:0 extlength:4\r\nAB",
         error("sendFileData", 332, "Invaild file length.")},
        {"no line end: the length never ends", "filelen:4", 4, "sendFileData fileid:101 offset:0 extlength:4",
         error("sendFileData", 332, "Invaild file length.")},
        {"piece past 32767", "filelen:4", 4, "sendFileData fileid:101 offset:32765 extlength:3\r\nABC",
         error("sendFileData", 332, "Invaild file length.")},
        {"negative offset", "filelen:4", 4, "sendFileData fileid:101 offset:-1 extlength:4\r\nABCD",
         error("sendFileData", 332, "Invaild file length.")},
        {"no offset", "filelen:4", 4, "sendFileData fileid:101 extlength:4\r\nABCD",
         error("sendFileData", 332, "Invaild file length.")},
        {"file id 102", "filelen:4", 4, "sendFileData fileid:102 offset:0 extlength:4\r\nABCD",
         error("sendFileData", 330, "Invaild file ID.")},
        {"unknown key", "filelen:4", 4, "sendFileData fileid:101 size:4\r\nABCD", "sendFileData"},
        {"end with another length", "filelen:4", 5, "sendFileEnd fileid:101 filelen:5 crc32:0\r\n",
         error("sendFileEnd", 332, "File length mismatch.")},
        {"end with file id 102", "filelen:4", 5, "sendFileEnd fileid:102 filelen:0\r\n",
         error("sendFileEnd", 330, "Invaild file ID.")},
        {"end without an upload", "", 5, "sendFileEnd fileid:101 filelen:0 crc32:0\r\n",
         error("sendFileEnd", 332, "File length mismatch.")},
    };
    // Each case begins from a reset upload and 'OLD!' in the CA file, so a refusal that counted or
    // stored anything would show in the checks below.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CaUpload::instance().reset();
        putFile(kCaFile, "OLD!");
        if (!c.start.empty()) {
            ASSERT_EQ(sendFile(c.start), "sendFile 200 fileID:101\r\n");
        }
        const Reply r = ask(c.sub, c.request);
        // A request with only unknown keys answers with the bare word and no code.
        EXPECT_EQ(r.text, c.reply);
        // Refusals still report status 0; the error shows only in the text.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.sub, c.sub);
        // Nothing was counted or stored.
        EXPECT_EQ(CaUpload::instance().sendfile_len(), 0u);
        EXPECT_EQ(readFile(kCaFile), "OLD!");
    }
    // The largest piece at the last offset it fits.
    ASSERT_EQ(sendFile("filelen:32767"), "sendFile 200 fileID:101\r\n");
    // The piece ends exactly at 32767 and is taken.
    EXPECT_EQ(sendData("fileid:101 offset:31268 extlength:1499", limitPiece), "sendFileData 200 fileID:101\r\n");
    // One byte further, 31269 + 1499 = 32768, which is past the limit and refused, like offset
    // 32765 with 3 bytes in the table.
    EXPECT_EQ(sendData("fileid:101 offset:31269 extlength:1499", limitPiece),
              error("sendFileData", 332, "Invaild file length."));
}

TEST_F(FileTransfer4gTest, AFailedWriteAnswers320AndKeepsTheOldFile)
{
    putFile(kCaFile, "OLD!");
    ASSERT_EQ(sendFile("filelen:20"), "sendFile 200 fileID:101\r\n");
    ASSERT_EQ(sendData("fileid:101 offset:0 extlength:20", "0123456789abcdefghij"), "sendFileData 200 fileID:101\r\n");
    // Files of this process may not grow past 8 bytes for the end.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    // Only the soft limit drops to 8 bytes, below the 20 to be written, and the old limit is kept
    // in was for the restore.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string reply = sendEnd("fileid:101 filelen:20 crc32:0");
    // The limit and handler are restored before any check, so readFile and later writes are not
    // limited.
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(reply, error("sendFileEnd", 320, "file create failed."));
    EXPECT_EQ(readFile(kCaFile), "OLD!");
    // The upload stays open: the same end succeeds once the file can be written.
    EXPECT_EQ(sendEnd("fileid:101 filelen:20 crc32:0"), "sendFileEnd 200 fileID:101\r\n");
    EXPECT_EQ(readFile(kCaFile), "0123456789abcdefghij");
}

TEST_F(FileTransfer4gTest, DownloadDialogueHasFixedAnswers)
{
    // 500 is the file length the download answers report, and 600 lies past it.
    const std::string offsetMessage = "Value of offset(600) exceeds the file length(500)";
    const struct {
        uint8_t sub;
        std::string request, reply;
    } cases[] = {
        {7, "recvFile filename:" + kKnownCert + "\r\n", "recvFile 200  fileID:101 fileLen:6888\r\n 200 fileID:101\r\n"},
        {7, "recvFile filename:" + kKnownCert + " size:1\r\n", "recvFile 200  fileID:101 fileLen:6888\r\n"},
        {7, "recvFile filename:" + kKnownCert + " filename:other\r\n",
         error("recvFile 200  fileID:101 fileLen:6888\r\n", 334, "File not exist.")},
        {7, "recvFile filename:other.cert\r\n", error("recvFile", 334, "File not exist.")},
        {7, "recvFile\r\n", "recvFile"},
        {8, "recvFileData fileid:101 offset:0\r\n", "recvFileData 200 fileID:101 offset:0 extLength:715\r\n"},
        {8, "recvFileData fileid:101 offset:500\r\n", "recvFileData 200 fileID:101 offset:0 extLength:715\r\n"},
        {8, "recvFileData fileid:101 offset:600\r\n", error("recvFileData", 331, offsetMessage)},
        {8, "recvFileData offset:-1\r\n",
         error("recvFileData", 331, "Value of offset(-1) exceeds the file length(500)")},
        {8, "recvFileData fileid:100\r\n", error("recvFileData", 330, "Invaild file ID.")},
        {9, "recvFileEnd fileid:101 filelen:6888 crc32:ab23541d\r\n", "recvFileEnd 200 fileID:101\r\n"},
        {9, "recvFileEnd fileid:101 filelen:6887\r\n", error("recvFileEnd", 333, "File length mismatch.")},
        {9, "recvFileEnd crc32:00000000\r\n", error("recvFileEnd", 334, "CRC32 mismatch.")},
        {10, "recvFileCancel fileid:101\r\n", "recvFileCancel 200 fileID:101\r\n"},
        {10, "recvFileCancel fileid:7\r\n", error("recvFileCancel", 330, "File ID is invalid.")},
    };
    for (const auto &c : cases) {
        const Reply r = ask(c.sub, c.request);
        EXPECT_EQ(r.text, c.reply) << c.request;
        EXPECT_EQ(r.sub, c.sub);
        // The reported length is the text plus 3 bytes.
        EXPECT_EQ(r.length, c.reply.size() + 3);
    }
    EXPECT_FALSE(exists(kCaFile)) << "the download sends and stores nothing";
}

} // namespace
