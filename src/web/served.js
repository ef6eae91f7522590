// A page opened from a file never runs its modules (a browser loads a
// module for a page of a file: address from nowhere), so page.js would
// leave it loading for ever: this plain script, run once the page is
// parsed, says instead how the page is to be opened.
if (window.location.protocol === 'file:') {
  document.getElementById('status').textContent = 'zcurve cannot start from a file: a browser runs the page only'
    + ' from a web server. Serve this folder with make web-serve in the source tree, or with any static server'
    + ' (python3 -m http.server, run in this folder, for one), and open the address it gives.';
}
