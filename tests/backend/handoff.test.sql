-- Hand-off codes: 64 lowercase hexadecimal digits, stored only as a digest,
-- claimed once, within ten minutes, by a member of the issuing team; the
-- order state is reported from the claiming installation.
begin;
select no_plan();

create temporary table issued as
select tests.as_user('seller_a', format('select public.create_suite_handoff(%s) ->> $$code$$', tests.b('athens_cafe')), true) as code;
grant select on issued to authenticated;

select matches(code, '^[0-9a-f]{64}$', 'the code is 64 lowercase hexadecimal digits') from issued;
select is((select count(*) from private.suite_handoffs h, issued i
            where h.code_sha256 = sha256(decode(i.code, 'hex'))), 1::bigint, 'the digest is stored');
select is((select count(*) from private.suite_handoffs h, issued i
            where position(convert_to(i.code, 'UTF8') in h.code_sha256) > 0
               or to_jsonb(h)::text like '%' || i.code || '%'), 0::bigint, 'the code itself is not stored');
select isnt(tests.as_user('seller_a', format('select public.create_suite_handoff(%s) ->> $$code$$', tests.b('athens_cafe'))),
            (select code from issued), 'every code is new');

select is(tests.as_user(who, format('select public.claim_suite_handoff_account(%L, $$pc-1$$) #>> $${customer,name}$$', code)),
          result, description)
from (values
  ('seller_a', (select upper(code) from issued), 'ERROR 22023', 'capital letters are refused'),
  ('seller_a', (select left(code, 63) from issued), 'ERROR 22023', '63 digits are refused'),
  ('seller_a', (select code || '0' from issued), 'ERROR 22023', '65 digits are refused'),
  ('seller_a', (select $$' or ''='$$), 'ERROR 22023', 'text that is no code is refused'),
  ('seller_a', repeat('0', 64), 'ERROR P0001', 'an unknown code is not available'),
  ('seller_b', (select code from issued), 'ERROR P0001', 'a member of another team cannot claim'),
  ('outsider', (select code from issued), 'ERROR P0001', 'an outsider cannot claim'),
  ('owner_a', (select code from issued), 'Καφετέρια Αύρα', 'a member of the team claims the business')
) as cases (who, code, result, description);

select is(tests.as_user('owner_a', format('select public.claim_suite_handoff_account(%L, $$pc-1$$) ->> $$handoff_id$$', code), true)
            ~ '^[0-9a-f-]{36}$', true, 'the claim names the hand-off') from issued;
select is(tests.as_user('owner_a', format('select public.claim_suite_handoff_account(%L, $$pc-1$$)', code)),
          'ERROR P0001', 'a code is claimed once') from issued;

select is(tests.as_user(who, format('select public.update_suite_order_account(%L, %L, %L, %s)', i.code, device, state, lines)),
          result, description)
from issued i, (values
  ('owner_a', 'pc-1', 'sent', 3, '', 'the claiming installation reports'),
  ('owner_a', 'pc-2', 'sent', 3, 'ERROR P0001', 'another installation cannot report'),
  ('seller_b', 'pc-1', 'sent', 3, 'ERROR P0001', 'another team cannot report'),
  ('owner_a', 'pc-1', 'lost', 3, 'ERROR 22023', 'an unknown state is refused'),
  ('owner_a', 'pc-1', 'erp', -1, 'ERROR 22023', 'a negative number of lines is refused')
) as cases (who, device, state, lines, result, description);

-- An expired code is not available, even to the team.
create temporary table expired as
select tests.as_user('seller_a', format('select public.create_suite_handoff(%s) ->> $$code$$', tests.b('athens_cafe')), true) as code;
update private.suite_handoffs set expires_at = now() - interval '1 second'
 where code_sha256 = (select sha256(decode(code, 'hex')) from expired);
select is(tests.as_user('seller_a', format('select public.claim_suite_handoff_account(%L, $$pc-1$$)', code)),
          'ERROR P0001', 'an expired code is not available') from expired;

select is(tests.as_user('anon', format('select public.create_suite_handoff(%s)', tests.b('athens_cafe'))),
          'ERROR 42501', 'no code without signing in');

select * from finish();
rollback;
