// The command line's images taken out before the option parser reads it.
// CLI11 copies every argument it is given into a string, then each image
// into its list of results, and the images then come out as a third copy:
// ten thousand file names cost a few megabytes before the run has begun.
// The images are found here by the parser's own reading of the arguments
// and stay where the kernel put them (argv lives as long as the process);
// the parser is given the options and their values alone, which it reads
// as it would have read them among the images.
#pragma once

#include <list>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tessaly::cli {

struct ImageArguments {
  // For CLI::App::parse(std::vector<std::string>&): every argument that is
  // not an image, last first, a cluster of short flags as the flags one by
  // one and then what follows the last ("-yqo.pdf" as "-y", "-q",
  // "-o.pdf"), which the parser reads as it reads the cluster.
  std::vector<std::string> forParser;
  // The images in the order given: argv's own strings, or one of `made`.
  std::vector<const char*> images;
  // The images no argument holds whole: the parser reads "-y5" as the flag
  // -y and the image "-5".
  std::list<std::string> made;
};

// Reads argv[1] to argv[argc - 1] as `app` (options added, no subcommands,
// one positional list of images, none of it required) will parse them:
// "--" makes every argument after it an image; "--name[=value]" and
// "-n[value]" name an option (one unknown takes nothing with it); a known
// option takes as many values after it as it expects, whatever they look
// like; the characters after a short flag ("-yq") are read again as "-q"
// and so on; and any other argument ("a.jpg", "-", "-5" while no option is
// called -5) is an image, taken whole: "[a,b]", which the parser would read
// as the two images a and b (a list given as one text), is one file name.
ImageArguments SplitImageArguments(const CLI::App& app, int argc, const char* const* argv);

}  // namespace tessaly::cli
