// Prints every sheet of a workbook as SheetJS reads it, as JSON on stdout:
// [{name, cells: {A1: {t, v, fill}}, merges: ["A1:F1"], widths: [16, …], heights: {1: 24}}]
'use strict';
const XLSX = require('xlsx');

const workbook = XLSX.readFile(process.argv[2], { cellStyles: true });
const sheets = workbook.SheetNames.map((name) => {
  const sheet = workbook.Sheets[name];
  const cells = {};
  for (const ref of Object.keys(sheet)) {
    if (ref.startsWith('!')) continue;
    const cell = sheet[ref];
    const fill = cell.s && cell.s.fgColor && cell.s.fgColor.rgb;
    cells[ref] = { t: cell.t, v: cell.v === undefined ? null : cell.v, fill: fill || null };
  }
  const heights = {};
  (sheet['!rows'] || []).forEach((row, i) => {
    if (row && row.hpt !== undefined) heights[i + 1] = row.hpt;
  });
  return {
    name,
    cells,
    merges: (sheet['!merges'] || []).map((m) => XLSX.utils.encode_range(m)),
    widths: (sheet['!cols'] || []).map((c) => (c ? c.width : null)),
    heights,
  };
});
process.stdout.write(JSON.stringify(sheets));
