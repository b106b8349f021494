#pragma once
// File transfer requests (0xC0) and their digests for tests: builders of the
// start, block, end and download requests, the MD5 of what is sent (Qt's),
// and a second dispatcher standing for another link.
#include "protocol_fixture.h"
#include "tests/e2e/protocol_e2e_client.h"

#include "protocol/cloud_file_commands.h"
#include "protocol/zuv_file_deal.h"

#include <QCryptographicHash>
#include <QSignalSpy>

class TransferFixture : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        g_zuv_file_deal_para.clear();
        CloudFileCommands::clear();
    }
    void TearDown() override
    {
        g_zuv_file_deal_para.clear();
        CloudFileCommands::clear();
        ProtocolFixture::TearDown();
    }

    static Bytes md5(const Bytes &data)
    {
        const QByteArray d = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size())), QCryptographicHash::Md5);
        return Bytes(d.begin(), d.end());
    }
    static Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

    // Upload requests: sub 1 (tag 13-16, type check 17, length 18-21), sub 2
    // (offset 15-18, length 19-22, data from 23), sub 3 (digest 15-30), sub 7
    // (name length 13-14, name, type, length): the end-to-end clients' builders.
    static Bytes start(const std::string &tag, uint32_t length, uint8_t check = 0)
    {
        return e2e::startReq(tag, length, check);
    }
    static Bytes block(uint32_t offset, const Bytes &data, uint32_t declared = 0xFFFFFFFF)
    {
        return e2e::blockReq(offset, data, declared);
    }
    static Bytes end(const Bytes &digest) { return e2e::endReq(digest); }
    static Bytes definedStart(const std::string &name, uint8_t type, uint32_t length)
    {
        return e2e::definedStartReq(name, type, length);
    }
    // Sub 4: tag 13-16.
    static Bytes readStart(const std::string &tag)
    {
        Bytes p{4, 0, 0};
        p.insert(p.end(), tag.begin(), tag.end());
        return withPayload(0xC0, p);
    }
    // Sub 8: name length in header bytes 4-5, name from 15, then the type.
    static Bytes definedRead(const std::string &name, uint8_t type)
    {
        Bytes p{8, 0, 0, 0, 0};
        p.insert(p.end(), name.begin(), name.end());
        p.push_back(type);
        Bytes f = withPayload(0xC0, p);
        f[4] = uint8_t(name.size());
        f[5] = uint8_t(name.size() >> 8);
        return f;
    }
    // Sub 5: offset 15-18, length 19-22.
    static Bytes readBlock(uint32_t offset, uint32_t length)
    {
        Bytes p{5, 0, 0, 0, 0};
        putLe(p, offset, 4);
        putLe(p, length, 4);
        return withPayload(0xC0, p);
    }
    static Bytes readEnd() { return withPayload(0xC0, {6}); }

    // The answer of `request` handled by `on`, arriving on `link`.
    Bytes answerOn(message_deal &on, const Bytes &request, uint32_t link)
    {
        buffer.assign(message_deal::FRAME_CAPACITY, 0xEE);
        std::copy(request.begin(), request.end(), buffer.begin());
        const uint32_t n = on.message_group_deal(buffer.data(), uint32_t(request.size()), link);
        return Bytes(buffer.begin() + 10, buffer.begin() + 10 + n);
    }

    // A whole upload on the fixture's dispatcher in blocks of `piece`; the end's answer.
    Bytes upload(const std::string &tag, const Bytes &content, uint8_t check = 0, size_t piece = 1000)
    {
        EXPECT_EQ(answerOf(start(tag, uint32_t(content.size()), check)), (Bytes{0, 1, 0})) << tag;
        for (size_t at = 0; at < content.size(); at += piece) {
            const Bytes part(content.begin() + long(at), content.begin() + long(std::min(content.size(), at + piece)));
            EXPECT_EQ(answerOf(block(uint32_t(at), part)), (Bytes{0, 2})) << tag;
        }
        return answerOf(end(md5(content)));
    }

    bool exists(const std::string &systemPath) const { return QFile::exists(QString::fromStdString(root.file(systemPath))); }
    void writeFile(const std::string &systemPath, const std::string &content) const
    {
        QFile f(QString::fromStdString(root.file(systemPath)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), qint64(content.size()));
    }
};
