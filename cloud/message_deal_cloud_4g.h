#pragma once
// The cloud service's commands and the frames the system sends to it. A
// request is a "JXOC" frame whose JSON body names the command in "name"; the
// answer replaces the request in the same buffer: its body at byte 27, the
// request's header bytes 6..19 kept, the command word with bit 15 flipped.
// Reply bodies are compact JSON with every value a string and a closing line
// feed. The login frame (command word 0x8001) tells the service who and what
// the system is.
//
// Runs on the cloud link's thread only.
#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <string>

class message_deal_cloud_4g {
public:
    static constexpr uint16_t LOGIN_COMMAND = 0x8001;
    // Bodies nested deeper than this are dropped unparsed.
    static constexpr int MAX_JSON_DEPTH = 32;
    // What a buffer handed to event_cloud_4g or loginpack_event must hold:
    // the largest frame (27 + 65535 bytes) and room for any answer.
    static constexpr uint32_t FRAME_CAPACITY = 131080;

    // Writes a frame the system originates (identity from the cloud record,
    // reserved bytes 0) with `json` as body; returns its length.
    uint16_t Cloud_MSG_ACK(uint8_t *out, const char *json, uint16_t command);
    // Turns the request in `frame` into its reply once the body of
    // `body_length` bytes is at byte 27; returns the reply's length.
    uint16_t msg_to_cloud(uint8_t *frame, uint16_t body_length);

    // Handles one whole, valid request frame of `length` bytes; returns the
    // length of the reply written over it, or 0 when nothing is answered.
    uint32_t event_cloud_4g(uint8_t *frame, uint32_t length);
    // Writes the login frame to `out`; returns its length.
    int loginpack_event(uint8_t *out);

    // Command handlers: each writes its reply body at `body` and returns the
    // body's length (0: no reply).
    uint16_t dev_reboot(char *body);
    uint16_t dev_restore_factory(char *body);
    uint16_t dev_query_firmware_ver(char *body);
    uint16_t dev_query_property(char *body, const boost::property_tree::ptree &request);
    uint16_t get_4gmodule_info(char *body);

    // What handling a request prints (the "Status: " line, the property
    // answer, debug lines) goes to standard output in one write when the
    // request is done, or, while held, when flushPrinted() is called.
    void holdPrinting(bool hold) { hold_ = hold; }
    void flushPrinted();

private:
    void print(const std::string &text);
    void endRequest();
    std::string printed_;
    bool hold_ = false;
};
