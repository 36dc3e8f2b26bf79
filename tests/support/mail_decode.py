"""Decodes one raw mail message from standard input with Python's own email
package and prints it as JSON: headers (decoded), defects, and every leaf
part with its type, charset, disposition, file name and content (base64)."""
import base64
import email
import json
import sys
from email import policy

message = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
parts = []
for part in message.walk():
    if part.is_multipart():
        continue
    parts.append({
        "contentType": part.get_content_type(),
        "charset": part.get_content_charset(),
        "disposition": part.get_content_disposition(),
        "fileName": part.get_filename(),
        "transferEncoding": part.get("Content-Transfer-Encoding"),
        "content": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
    })
print(json.dumps({
    "subject": str(message["subject"]),
    "from": str(message["from"]),
    "to": str(message["to"]),
    "date": str(message["date"]),
    "messageId": str(message["message-id"]),
    "mimeVersion": str(message["mime-version"]),
    "contentType": message.get_content_type(),
    "transferEncoding": str(message["content-transfer-encoding"]),
    "headerNames": list(message.keys()),
    "defects": [str(d) for d in message.defects] + [str(d) for p in message.walk() for d in p.defects],
    "parts": parts,
}))
