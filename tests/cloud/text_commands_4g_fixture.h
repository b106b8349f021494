#pragma once
// A dispatcher whose 0xC4 frames reach the 4G text commands, over a fresh
// root: requests are built from a sub-command and a text, answers are split
// into status, sub-command and reply text.
#include "cloud/ca_upload.h"
#include "cloud/message_deal_4g.h"
#include "tests/protocol/protocol_fixture.h"

#include <string>

class TextCommands4gFixture : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ProtocolFixture::SetUp();
        message_deal::text_command_set = &message_deal_4g::create;
        CaUpload::instance().reset();
    }
    void TearDown() override
    {
        CaUpload::instance().reset();
        ProtocolFixture::TearDown();
    }

    static Bytes textRequest(uint8_t sub, const std::string &text)
    {
        Bytes payload{sub};
        payload.insert(payload.end(), text.begin(), text.end());
        return withPayload(0xC4, payload);
    }

    // What a 0xC4 request got: answer length, status, sub-command and text
    // (the answer's bytes from 12 up to the one byte after the text).
    struct Reply {
        uint32_t length = 0;
        int status = -1;
        int sub = -1;
        std::string text;
    };
    Reply ask(uint8_t sub, const std::string &text)
    {
        Bytes a;
        Reply r;
        r.length = run(textRequest(sub, text), &a);
        if (a.size() >= 1)
            r.status = a[0];
        if (a.size() >= 2)
            r.sub = a[1];
        if (a.size() >= 3)
            r.text.assign(a.begin() + 2, a.end() - 1);
        return r;
    }
    std::string replyTo(uint8_t sub, const std::string &text) { return ask(sub, text).text; }

    bool exists(const std::string &systemPath) const { return QFile::exists(QString::fromStdString(root.file(systemPath))); }
    void putFile(const std::string &systemPath, const std::string &content) const
    {
        ASSERT_TRUE(Utils::writeFileAtomic(systemPath, content.data(), content.size()));
    }
};
