// The ".tldata" backup format written with Node's own crypto and zlib, to check
// the application's files against an independent implementation.
//   node backup_reference.js seal <password> [raw]   stdin: content JSON, stdout: file
//   node backup_reference.js open <password>         stdin: file, stdout: content JSON
// "raw" seals stdin as it is, without gzip.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const zlib = require('zlib');

const [mode, password, raw] = process.argv.slice(2);
const input = fs.readFileSync(0);
const magic = Buffer.from('TLDATA1', 'ascii');
const keyOf = (salt) => crypto.pbkdf2Sync(Buffer.from(password, 'utf8'), salt, 200000, 32, 'sha256');

if (mode === 'seal') {
  const salt = crypto.randomBytes(16);
  const nonce = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv('aes-256-gcm', keyOf(salt), nonce);
  cipher.setAAD(magic);
  const plaintext = raw === 'raw' ? input : zlib.gzipSync(input);
  const ciphertext = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  process.stdout.write(Buffer.concat([magic, salt, nonce, ciphertext, cipher.getAuthTag()]));
} else if (mode === 'open') {
  if (!input.subarray(0, 7).equals(magic)) throw new Error('not a backup');
  const decipher = crypto.createDecipheriv('aes-256-gcm', keyOf(input.subarray(7, 23)), input.subarray(23, 35));
  decipher.setAAD(magic);
  decipher.setAuthTag(input.subarray(input.length - 16));
  const plaintext = Buffer.concat([decipher.update(input.subarray(35, input.length - 16)), decipher.final()]);
  process.stdout.write(zlib.gunzipSync(plaintext));
} else {
  throw new Error('usage: seal|open <password> [raw]');
}
