/**
 * @fileoverview The names that zcurve.js and the page share: what zcurve
 * calls on the object the page hands it as zcurvePage (page.js describes
 * it), and the calls of the memory file system that the page makes on
 * zcurve's saved files. The closure pass at the link renames every name of
 * zcurve.js that it is not told of; these stay as they are.
 * @externs
 */

/** @const */
var zcurvePage = {};
zcurvePage.console = {};
zcurvePage.console.waitInput;
zcurvePage.console.read;
zcurvePage.console.write;
zcurvePage.console.discardTypedAhead;
zcurvePage.console.exited;
zcurvePage.display = {};
zcurvePage.display.start;
zcurvePage.display.receive;
zcurvePage.display.news;
zcurvePage.display.waitOutput;
zcurvePage.display.take;
zcurvePage.display.stop;

// FS.analyzePath(path).exists and FS.readFile(path).
/** @const */
var zcurveSavedFiles = {};
zcurveSavedFiles.analyzePath;
zcurveSavedFiles.exists;
zcurveSavedFiles.readFile;
