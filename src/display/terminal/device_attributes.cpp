/*
 * Sorts terminal input byte by byte into the first complete device attributes answer and
 * everything else, keeping its state between calls so that the answer may arrive in pieces. Once
 * input ends, finish must run before typed() holds every byte.
 */
#include "device_attributes.h"

#include <algorithm>
#include <cctype>

namespace zcurve::terminal {

void AnswerScanner::take(std::string_view bytes) {
    for (const char byte : bytes) takeByte(byte);
}

void AnswerScanner::takeByte(char byte) {
    if (answer_) {
        typed_ += byte;
        return;
    }
    if (begun_.empty()) {
        if (byte == '\033') {
            begun_ = byte;
        } else {
            typed_ += byte;
        }
        return;
    }
    const bool fits = begun_.size() == 1   ? byte == '['
                      : begun_.size() == 2 ? byte == '?'
                                           : std::isdigit(static_cast<unsigned char>(byte)) != 0 || byte == ';';
    if (fits) {
        begun_ += byte;
        return;
    }
    // At least one byte must follow ESC [ ?, so a bare ESC [ ? c stays typing.
    if (byte == 'c' && begun_.size() > 3) {
        std::vector<int> numbers(1, 0);
        for (const char c : begun_.substr(3)) {
            if (c == ';') {
                numbers.push_back(0);
            } else {
                // An empty field stays 0; the cap keeps a long run of digits from overflowing int.
                numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
            }
        }
        answer_ = numbers;
        begun_.clear();
        return;
    }
    // Not the answer: the user's, and this byte may begin it again.
    typed_ += begun_;
    begun_.clear();
    // Recurses only once, as begun_ is now empty.
    takeByte(byte);
}

void AnswerScanner::finish() {
    typed_ += begun_;
    begun_.clear();
}

bool listsSixel(const std::vector<int>& answer) {
    // The size test keeps begin() + 1 valid for an empty answer.
    return answer.size() > 1 && std::find(answer.begin() + 1, answer.end(), 4) != answer.end();
}

}  // namespace zcurve::terminal
