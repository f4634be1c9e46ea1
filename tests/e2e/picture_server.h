// A small picture and a local server handing it out, for the tests that add
// images from files and URLs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "image_compare.h"

// A 12 x 4 picture: the left half opaque red, the right half transparent.
inline void WritePicture(const std::string& path) {
  SImage image;
  image.width = 12;
  image.height = 4;
  image.pixels.assign(12 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t* p = image.pixels.data() + (size_t(y) * 12 + size_t(x)) * 4;
      p[0] = 255;
      p[3] = 255;
    }
  std::string error;
  ASSERT_TRUE(Image_WritePng(path, image, error)) << error;
}

// The script of a server of /pic.png (the picture) and of otherPath with the
// body otherBody (a Python bytes expression); anything else is a 404.
inline std::string PictureServer(const std::string& picture, const std::string& otherPath,
                                 const std::string& otherBody) {
  return "import http.server, os, socket, sys\n"
         "class Handler(http.server.BaseHTTPRequestHandler):\n"
         "    protocol_version = 'HTTP/1.1'\n"
         "    def log_message(self, *args):\n"
         "        pass\n"
         "    def send(self, code, body):\n"
         "        self.send_response(code)\n"
         "        self.send_header('Content-Length', str(len(body)))\n"
         "        self.end_headers()\n"
         "        self.wfile.write(body)\n"
         "    def do_GET(self):\n"
         "        if self.path == '/pic.png':\n"
         "            self.send(200, open('" + picture + "', 'rb').read())\n"
         "        elif self.path == '" + otherPath + "':\n"
         "            self.send(200, " + otherBody + ")\n"
         "        else:\n"
         "            self.send(404, b'')\n";
}
