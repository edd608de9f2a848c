-- The demo election: one open voting session of one committee, round 1, five votes a ballot,
-- thirty-nine candidates and twenty-five ministers (file numbers 1001 to 1025), all allowed to vote.
-- Names start with many different letters and a few start in lower case. Every candidate has a
-- name: a voter trying the demo must never be offered a blank line to tick.

INSERT INTO public.fmindividual (firstname, lastname) VALUES
    ('Abena', 'Mensah'), ('Adriana', 'Costa'), ('Ahmed', 'Karimi'), ('Beatriz', 'Santos'),
    ('Bram', 'Visser'), ('Chidi', 'Okafor'), ('Clara', 'Jensen'), ('Dmitri', 'Volkov'),
    ('Elena', 'Rossi'), ('Emeka', 'Nwosu'), ('Fatima', 'Haddad'), ('Gustavo', 'Pereira'),
    ('Hana', 'Kobayashi'), ('Ingrid', 'Larsen'), ('Isaac', 'Mwangi'), ('Jonas', 'Berg'),
    ('Julia', 'Novak'), ('Kwame', 'Asante'), ('Lena', 'Fischer'), ('Luis', 'Ortega'),
    ('Maria', 'Silva'), ('Mei', 'Lin'), ('Nadia', 'Petrova'), ('Olu', 'Adeyemi'),
    ('Pablo', 'Herrera'), ('Quentin', 'Moreau'), ('Rania', 'Aziz'), ('Samuel', 'Osei'),
    ('Sofia', 'Greco'), ('Tomas', 'Horvat'), ('Uma', 'Desai'), ('Victor', 'Lambert'),
    ('Wanjiru', 'Kamau'), ('Xavier', 'Dubois'), ('Yara', 'Nasser'), ('Zofia', 'Kowalska'),
    (NULL, 'van Dijk'), (NULL, 'de Groot'), ('da', 'Costa');

INSERT INTO public.fmindividual (firstname, lastname, ministerfilenumber) VALUES
    ('Aisha', 'Bello', 1001), ('Bernard', 'Okoro', 1002), ('Carmen', 'Diaz', 1003),
    ('David', 'Achterberg', 1004), ('Esther', 'Wambui', 1005), ('Felix', 'Hoffmann', 1006),
    ('Grace', 'Adjei', 1007), ('Hugo', 'Martin', 1008), ('Irene', 'Papadopoulos', 1009),
    ('Joseph', 'Kariuki', 1010), ('Karin', 'Lindqvist', 1011), ('Leon', 'Brandt', 1012),
    ('Miriam', 'Cohen', 1013), ('Nikolai', 'Ivanov', 1014), ('Olivia', 'Grant', 1015),
    ('Peter', 'Mbeki', 1016), ('Rosa', 'Marquez', 1017), ('Stefan', 'Kovacs', 1018),
    ('Teresa', 'Oliveira', 1019), ('Umar', 'Sani', 1020), ('Vera', 'Sokolova', 1021),
    ('William', 'Boateng', 1022), ('Yusuf', 'Demir', 1023), ('Zainab', 'Ali', 1024),
    ('Anton', 'Weber', 1025);

SELECT vote_admin.create_session('Executive Committee', 5) AS demo_session \gset
SELECT vote_admin.set_candidates(:demo_session,
    ARRAY(SELECT id FROM public.fmindividual WHERE ministerfilenumber IS NULL ORDER BY id)) AS candidates \gset
SELECT vote_admin.set_voters(:demo_session,
    ARRAY(SELECT id FROM public.fmindividual WHERE ministerfilenumber BETWEEN 1001 AND 1025 ORDER BY id)) AS voters \gset
SELECT vote_admin.open_voting(:demo_session) AS opened \gset
\echo Demo election: session :demo_session with :candidates candidates and :voters ministers, voting open.
